/*
 * Keeps one unsent report per user, server and study as a JSON file, and gives out flock-based
 * claims on those files. The two halves meet in the path from pathFor(): the digest that names a
 * draft is also the stem of its lock file. load() checks what it reads against the age limit and
 * the requested key before it returns a draft. save(), load() and remove() take no claim
 * themselves, so holding one around them is up to the caller. removeExpired() goes through the
 * drafts before the lock files, so the lock of a draft it has just deleted is swept in the same
 * run.
 */
#include "Orvix/Dictation/DictationDraftStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "Orvix/Logging/Logger.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"

namespace orvix {

namespace {

using Json = nlohmann::json;

// Gives SHA-256 as 64 lowercase hex digits, high half of each byte first: 0xAF becomes 10 and 15,
// so "af". The text has no slash or dot, so it serves as a file name and stem() cuts exactly the
// extension.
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

// An unset value leaves its key out, while an empty text is written as "". get() therefore gives
// back the same difference after a save and a load.
void put(Json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

// A value of another type counts as missing, because get<std::string>() would throw on it.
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
        // With no recorded time and no file time the age is unknown, and the draft counts as still
        // good rather than being deleted.
        if (::stat(path.c_str(), &info) != 0) return false;
        keptAt = static_cast<double>(info.st_mtime);
    }
    // The limit is 2,592,000 seconds and the comparison is strict, so a draft of exactly that age
    // is still kept. A time in the future gives a negative age and does not expire.
    return base::wallNow().timeIntervalSince1970 - keptAt > DictationDraftStore::kMaxAge;
}

Json parsed(const base::Data& data) {
    // Exceptions are off: malformed text gives a discarded value, for which is_object() is false.
    // Callers must test that before they look up a key.
    return Json::parse(std::string(reinterpret_cast<const char*>(data.bytes()), data.length()), nullptr, false);
}

}  // namespace

std::string DictationDraftStore::directory() { return base::userDataDirectory() + "/drafts"; }

std::string DictationDraftStore::pathFor(const std::string& user, const std::string& server,
                                         const std::string& studyInstanceUID) {
    // The newlines keep the parts separate: without them "ab" + "c" and "a" + "bc" would give the
    // same digest.
    return directory() + "/" + hexDigest(user + '\n' + server + '\n' + studyInstanceUID) + ".json";
}

bool DictationDraftStore::save(const DictationDraft& draft, std::string* reason) {
    std::error_code ignored;
    // This overload reports through the error code instead of throwing; the result of save() is
    // decided by the write below alone.
    std::filesystem::create_directories(directory(), ignored);
    ::chmod(directory().c_str(), 0700);
    Json object = {{"user", draft.user}, {"server", draft.server}, {"studyInstanceUID", draft.studyInstanceUID}};
    put(object, "patientName", draft.patientName);
    put(object, "clinicalHistory", draft.clinicalHistory);
    put(object, "findings", draft.findings);
    put(object, "impressions", draft.impressions);
    object["mayHaveBeenSaved"] = draft.mayHaveBeenSaved;
    // A doubt with no time set (0) is left out of the file, and load() then falls back on keptAt.
    if (draft.mayHaveBeenSaved && draft.doubtedAt > 0) object["doubtedAt"] = draft.doubtedAt;
    // The draft's own keptAt is not read: each save stamps the current time, so the 30 days start
    // again.
    object["keptAt"] = base::wallNow().timeIntervalSince1970;
    // Dictated text with invalid UTF-8 gets replacement characters here; the default handler would
    // throw and the draft would not be written.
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
    // The values are positional and must follow the order of the fields in DictationDraft.
    DictationDraft draft{get(object, "user").value_or(""), get(object, "server").value_or(""),
                         get(object, "studyInstanceUID").value_or(""), get(object, "patientName"),
                         get(object, "clinicalHistory"), get(object, "findings"), get(object, "impressions")};
    // The file's own key has the last word over its name. A mismatch leaves the file where it is,
    // unlike an expired draft.
    if (draft.user != user || draft.server != server || draft.studyInstanceUID != studyInstanceUID) return std::nullopt;
    if (const auto found = object.find("mayHaveBeenSaved"); found != object.end() && found->is_boolean())
        draft.mayHaveBeenSaved = found->get<bool>();
    if (const auto found = object.find("keptAt"); found != object.end() && found->is_number())
        draft.keptAt = found->get<double>();
    // This must come after keptAt is read, since keptAt stands in for a missing doubtedAt.
    if (draft.mayHaveBeenSaved) {
        const auto found = object.find("doubtedAt");
        draft.doubtedAt = found != object.end() && found->is_number() ? found->get<double>() : draft.keptAt;
    }
    return draft;
}

void DictationDraftStore::remove(const std::string& user, const std::string& server, const std::string& studyInstanceUID) {
    std::error_code ignored;
    // A draft that is already gone is no error here.
    std::filesystem::remove(pathFor(user, server, studyInstanceUID), ignored);
}

void DictationDraftStore::removeExpired() {
    std::error_code error;
    // If the directory is missing, the error code is set and the iterator equals the end, so the
    // loop does not run.
    for (const auto& entry : std::filesystem::directory_iterator(directory(), error)) {
        if (entry.path().extension() != ".json") continue;
        const auto data = base::readFile(entry.path().string());
        if (!data) continue;
        const Json object = parsed(*data);
        // Only a file that parses can be judged by age; a damaged one stays.
        if (!object.is_object() || !expired(object, entry.path())) continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
    // A claim file outlives its draft when the draft went under another claim, or expired: taken and let go, it goes
    // unless another program holds it.
    for (const auto& entry : std::filesystem::directory_iterator(DictationDraftClaim::directory(), error)) {
        if (entry.path().extension() != ".lock") continue;
        const std::string draftPath = directory() + "/" + entry.path().stem().string() + ".json";
        std::error_code ignored;
        // The returned claim is dropped within this statement, so its destructor unlinks the lock
        // file at once.
        if (!std::filesystem::exists(draftPath, ignored)) DictationDraftClaim::takePath(draftPath);
    }
}

std::string DictationDraftClaim::directory() { return base::userDataDirectory() + "/draft-claims"; }

std::string DictationDraftClaim::lockPathFor(const std::string& draftPath) {
    // For example, "drafts/3f.json" gives "draft-claims/3f.lock".
    return directory() + "/" + std::filesystem::path(draftPath).stem().string() + ".lock";
}

std::unique_ptr<DictationDraftClaim> DictationDraftClaim::take(const std::string& user, const std::string& server,
                                                               const std::string& studyInstanceUID) {
    return takePath(DictationDraftStore::pathFor(user, server, studyInstanceUID));
}

// Has three outcomes: a claim with a lock, a claim with descriptor -1 when locking failed, and
// null when another claim holds the draft or eight attempts were used up.
std::unique_ptr<DictationDraftClaim> DictationDraftClaim::takePath(const std::string& draftPath) {
    std::error_code ignored;
    std::filesystem::create_directories(directory(), ignored);
    ::chmod(directory().c_str(), 0700);
    const std::string lockPath = lockPathFor(draftPath);
    // The last claim removes the file as it lets go: one opened just before is then another file, and is opened
    // again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // O_CLOEXEC matters for the lock: an flock belongs to the open file, so a child program
        // that inherited the descriptor would keep it held.
        const int descriptor = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            Logger::logError(std::string("The unsaved report's claim file could not be made: ") + std::strerror(errno));
            return std::unique_ptr<DictationDraftClaim>(new DictationDraftClaim(draftPath, -1));
        }
        int locked = 0;
        do {
            locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            // errno is saved first because close() may overwrite it.
            const int reason = errno;
            ::close(descriptor);
            // Each take opens the file anew, so a second claim within the same process is refused
            // as well.
            if (reason == EWOULDBLOCK) return nullptr;
            Logger::logError(std::string("The unsaved report could not be claimed: ") + std::strerror(reason));
            return std::unique_ptr<DictationDraftClaim>(new DictationDraftClaim(draftPath, -1));
        }
        struct stat opened {}, named {};
        // The lock counts only if the name still leads to the locked file. If inode 10 was opened,
        // then unlinked and replaced by inode 11, a lock on 10 would keep nobody out, so it is
        // closed and tried again.
        if (::fstat(descriptor, &opened) == 0 && ::stat(lockPath.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            return std::unique_ptr<DictationDraftClaim>(new DictationDraftClaim(draftPath, descriptor));
        ::close(descriptor);
    }
    Logger::logError("The unsaved report could not be claimed: its claim file keeps changing");
    return nullptr;
}

DictationDraftClaim::~DictationDraftClaim() {
    if (_descriptor < 0) return;
    std::error_code ignored;
    // The unlink comes before the close, while the lock is still held. The other way round,
    // another process could lock the file in between and then lose its name.
    if (!std::filesystem::exists(_draftPath, ignored)) ::unlink(lockPathFor(_draftPath).c_str());
    ::close(_descriptor);
}

bool DictationDraftClaim::isFor(const std::string& user, const std::string& server,
                                const std::string& studyInstanceUID) const {
    // Paths are compared, so this also works for a claim that holds no lock.
    return _draftPath == DictationDraftStore::pathFor(user, server, studyInstanceUID);
}

}  // namespace orvix
