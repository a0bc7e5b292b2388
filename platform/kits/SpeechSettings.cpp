/*
 * Builds the options for one recording from environment variables, user defaults and what lies on
 * the disk. The model folder is searched first, and the whole call fails unless it yields an
 * acoustic model, a dictionary and a language model. The report model, its dictionary and the
 * sound file are optional, and their fields stay untouched when nothing is found for them.
 */
#include "platform/kits/SpeechSettings.h"

#include <cstdlib>
#include <filesystem>

#include "platform/base/UserDefaults.h"
#include "platform/kits/SpeechModule.h"

namespace kits::speech {

namespace {

namespace fs = std::filesystem;

constexpr const char* kInstalledModel = "/usr/share/pocketsphinx/model/en-us";
constexpr const char* kReportModelFile = "speech-report-wording.lm";

// A variable that is set but empty still wins over the user default, since getenv gives null only
// for an unset one. That is how an empty ZT_SPEECH_REPORT_MODEL keeps the report model out.
std::optional<std::string> setting(const char* variable, const char* key) {
    if (const char* value = std::getenv(variable)) return std::string(value);
    return base::UserDefaults::standardUserDefaults()->stringForKey(key);
}

bool hasAcousticModel(const fs::path& dir) {
    std::error_code ignored;
    return fs::is_regular_file(dir / "mdef", ignored);
}

// The model folder's parts by their kinds; the phonetic language model and dictionary are for phone decoding.
void findParts(const fs::path& dir, RecognitionOptions& options) {
    std::error_code ignored;
    // The folder may itself be the acoustic model; testing it before the loop keeps a subfolder
    // from taking its place.
    if (hasAcousticModel(dir)) options.acousticModel = dir.string();
    // Directory order is unspecified, so of two dictionaries in the folder either may be the one
    // kept: the first seen wins.
    for (const auto& item : fs::directory_iterator(dir, ignored)) {
        const fs::path path = item.path();
        const std::string name = path.filename().string();
        if (name.find("phone") != std::string::npos) continue;
        if (item.is_directory(ignored) && options.acousticModel.empty() && hasAcousticModel(path))
            options.acousticModel = path.string();
        else if (name.ends_with(".dict") && options.dictionary.empty())
            options.dictionary = path.string();
        else if ((name.ends_with(".lm.bin") || name.ends_with(".lm") || name.ends_with(".arpa")) &&
                 options.languageModel.empty())
            options.languageModel = path.string();
    }
}

}  // namespace

std::optional<RecognitionOptions> recognitionOptions(std::string& failure) {
    const std::string model = setting("ZT_SPEECH_MODEL", "speech_model_path").value_or(kInstalledModel);
    RecognitionOptions options;
    std::error_code ignored;
    if (fs::is_directory(model, ignored)) findParts(model, options);
    if (options.acousticModel.empty() || options.dictionary.empty() || options.languageModel.empty()) {
        failure = "No speech model is found in " + model;
        return std::nullopt;
    }
    if (auto report = setting("ZT_SPEECH_REPORT_MODEL", "speech_report_model_path")) {
        options.domainModel = *report;
    } else {
        const fs::path built = fs::path(modulePath()).parent_path() / kReportModelFile;
        if (fs::is_regular_file(built, ignored)) options.domainModel = built.string();
    }
    // Pronunciations of its words lie beside it.
    if (!options.domainModel.empty()) {
        fs::path words = fs::path(options.domainModel).replace_extension(".dict");
        if (fs::is_regular_file(words, ignored)) options.domainDictionary = words.string();
    }
    if (auto file = setting("ZT_SPEECH_AUDIO_FILE", "speech_audio_file"); file && !file->empty())
        options.audioFile = *file;
    // Only the first character counts, so "yes" and "true" turn it on; a set variable with any
    // other start, even an empty one, means off and hides the user default.
    if (const char* pace = std::getenv("ZT_SPEECH_AUDIO_REALTIME"))
        options.realTime = *pace == '1' || *pace == 'y' || *pace == 'Y' || *pace == 't' || *pace == 'T';
    else
        options.realTime = base::UserDefaults::standardUserDefaults()->boolForKey("speech_audio_realtime");
    return options;
}

}  // namespace kits::speech
