// The server's study-browser configuration document as every reader takes it (the modality list, the search
// criteria, the study-browser configuration with its configured features) and the repository answers in both
// forms.
//
// - Any bytes are read without a crash, and every successful answer gives a configuration.
// - The modality list has at most one option per element in the text; the configuration's options are at most
//   as many and all have a code.
// - The search criteria hold both rules, or none for an empty body; the visible search fields keep their fixed order.
// - Every repository has a name, and the XML answer's repositories are all selected.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Orvix/Models/ModalityUtilities.h"
#include "Orvix/Operations/LoadModalityListOperation.h"
#include "Orvix/Operations/LoadRepositoryListOperation.h"
#include "Orvix/Operations/LoadSearchCriteriaOperation.h"
#include "Orvix/Operations/LoadStudyBrowserOperation.h"
#include "platform/base/Bundle.h"

using namespace orvix;

namespace {

std::size_t occurrences(const std::string& text, char c) {
    std::size_t count = 0;
    for (char each : text) count += each == c ? 1 : 0;
    return count;
}

}  // namespace

// A bundle of the target's own with a types list, so the newer feature containers are read too.
extern "C" int fuzzTargetInitialize(int*, char***) {
    const auto directory = std::filesystem::temp_directory_path() / ("fuzz-study-browser-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "ConfiguredFeaturesTypes.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>DictationInformation</key><dict><key>nusa</key><array><string>LicenseGUID</string>"
           "<string>PartnerGUID</string></array></dict>"
           "<key>ImageExchangeInformation</key><dict><key>kestine</key><array><string>ServerURL</string>"
           "<string>Authenticate</string><string>Type</string></array></dict></dict></plist>";
    base::Bundle::setMainBundlePath(directory.string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const base::Data bytes(data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t elements = occurrences(text, '<');

    auto modalities = LoadModalityListOperation::create(std::nullopt, nullptr);
    modalities->processResponseData(&bytes);
    if (modalities->modalityList().size() > elements) std::abort();
    if (!modalities->documentListsModalities() && !modalities->modalityList().empty()) std::abort();

    auto criteria = LoadSearchCriteriaOperation::create(std::nullopt, nullptr);
    criteria->processResponseData(&bytes);
    if (criteria->searchCriteria().size() != (size == 0 ? 0u : 2u)) std::abort();

    auto browser = LoadStudyBrowserOperation::create(std::nullopt, nullptr);
    browser->processResponseData(&bytes);
    if (browser->studyBrowserDefaults()[OperationStatusKey].integerValue(-1) != 0) std::abort();
    auto configuration = browser->studyBrowserConfiguration();
    if (!configuration) std::abort();
    if (const auto& options = configuration->supportedModalities()) {
        const bool defaults = options->size() == ModalityUtilities::defaultModalityOptions().size();
        if (!defaults && options->size() > modalities->modalityList().size()) std::abort();
        for (const auto& option : *options)
            if (!option->modality()) std::abort();
    }
    if (const auto& fields = configuration->searchFieldsVisiblity()) {
        const std::vector<std::string> order = {"StudyDescription", "ReferringPhysiciansName", "PatientBirthDate"};
        std::size_t next = 0;
        for (const auto& field : *fields) {
            while (next < order.size() && order[next] != field) ++next;
            if (next++ == order.size()) std::abort();
        }
    }
    if (const auto& timer = configuration->inactivityLogoutTimer(); timer && std::isinf(*timer)) std::abort();
    (void)configuration->description();

    for (bool json : {true, false}) {
        auto repositories = LoadRepositoryListOperation::create(std::nullopt, nullptr, json);
        repositories->processResponseData(bytes);
        for (const auto& repository : repositories->repositoryList()) {
            if (repository->name().empty()) std::abort();
            if (!json && !repository->enabled()) std::abort();
        }
    }
    return 0;
}
