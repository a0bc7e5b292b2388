#include "Orvix/Dictation/DictationDraftStore.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "Orvix/Logging/Logger.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"

namespace orvix {

namespace {

using Json = nlohmann::json;

std::string hexDigest(const std::string& input) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0xf];
    }
    return text;
}

void put(Json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

std::optional<std::string> get(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A file's draft is older than the limit: by the time it records, or without one by the file's own time.
bool expired(const Json& object, const std::filesystem::path& path) {
    double keptAt = 0;
    if (const auto found = object.find("keptAt"); found != object.end() && found->is_number()) {
        keptAt = found->get<double>();
    } else {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return false;
        keptAt = static_cast<double>(info.st_mtime);
    }
    return base::wallNow().timeIntervalSince1970 - keptAt > DictationDraftStore::kMaxAge;
}

Json parsed(const base::Data& data) {
    return Json::parse(std::string(reinterpret_cast<const char*>(data.bytes()), data.length()), nullptr, false);
}

}  // namespace

std::string DictationDraftStore::directory() { return base::userDataDirectory() + "/drafts"; }

std::string DictationDraftStore::pathFor(const std::string& user, const std::string& server,
                                         const std::string& studyInstanceUID) {
    return directory() + "/" + hexDigest(user + '\n' + server + '\n' + studyInstanceUID) + ".json";
}

bool DictationDraftStore::save(const DictationDraft& draft, std::string* reason) {
    std::error_code ignored;
    std::filesystem::create_directories(directory(), ignored);
    ::chmod(directory().c_str(), 0700);
    Json object = {{"user", draft.user}, {"server", draft.server}, {"studyInstanceUID", draft.studyInstanceUID}};
    put(object, "patientName", draft.patientName);
    put(object, "clinicalHistory", draft.clinicalHistory);
    put(object, "findings", draft.findings);
    put(object, "impressions", draft.impressions);
    object["mayHaveBeenSaved"] = draft.mayHaveBeenSaved;
    object["keptAt"] = base::wallNow().timeIntervalSince1970;
    const std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
    base::Error error;
    if (!base::writeFileAtomically(pathFor(draft.user, draft.server, draft.studyInstanceUID),
                                   base::Data(std::string_view(text)), &error)) {
        Logger::logError("The unsaved report could not be kept: " + error.localizedDescription);
        if (reason) *reason = error.localizedDescription;
        return false;
    }
    Logger::logInfo("The unsaved report is kept for the next session");
    return true;
}

std::optional<DictationDraft> DictationDraftStore::load(const std::string& user, const std::string& server,
                                                        const std::string& studyInstanceUID) {
    const std::string path = pathFor(user, server, studyInstanceUID);
    const auto data = base::readFile(path);
    if (!data) return std::nullopt;
    const Json object = parsed(*data);
    if (!object.is_object()) return std::nullopt;
    if (expired(object, path)) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::nullopt;
    }
    DictationDraft draft{get(object, "user").value_or(""), get(object, "server").value_or(""),
                         get(object, "studyInstanceUID").value_or(""), get(object, "patientName"),
                         get(object, "clinicalHistory"), get(object, "findings"), get(object, "impressions")};
    if (draft.user != user || draft.server != server || draft.studyInstanceUID != studyInstanceUID) return std::nullopt;
    if (const auto found = object.find("mayHaveBeenSaved"); found != object.end() && found->is_boolean())
        draft.mayHaveBeenSaved = found->get<bool>();
    if (const auto found = object.find("keptAt"); found != object.end() && found->is_number())
        draft.keptAt = found->get<double>();
    return draft;
}

void DictationDraftStore::remove(const std::string& user, const std::string& server, const std::string& studyInstanceUID) {
    std::error_code ignored;
    std::filesystem::remove(pathFor(user, server, studyInstanceUID), ignored);
}

void DictationDraftStore::removeExpired() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory(), error)) {
        if (entry.path().extension() != ".json") continue;
        const auto data = base::readFile(entry.path().string());
        if (!data) continue;
        const Json object = parsed(*data);
        if (!object.is_object() || !expired(object, entry.path())) continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}

}  // namespace orvix
