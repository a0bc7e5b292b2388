// Search-result and series-list documents from a server, through the parse steps of their list operations.
//
// The first byte picks the form (bit 0: a server with non-DICOM queries; bit 1: exam grouping on); the rest is the
// body. Whatever it holds, a parse answers "Status" 0 or 1; a success carries the kind's lists, every entry an
// object of the kind's model class, and the keys, view models and grouping the study list reads from them run
// without fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/Exam.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyContentViewModel.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Operations/LoadSearchResultsOperation.h"
#include "Orvix/Operations/LoadSeriesListOperation.h"

using namespace orvix;

namespace {

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

std::int64_t statusOf(const base::Dictionary& result) {
    const base::Value* status = result.find("Status");
    check(status && status->isInteger(), "a result without a status");
    const auto value = status->integerValue();
    check(value == 0 || value == 1, "a status other than 0 or 1");
    if (value == 1) check(result.size() == 1, "a failure with more than its status");
    return value;
}

void searchResults(const base::Data& body, bool nonDicom) {
    auto operation = LoadSearchResultsOperation::create({}, std::nullopt, nonDicom, "SearchResults", nullptr);
    operation->processSearchResults(&body);
    const auto& result = operation->searchResults();
    if (statusOf(result) == 1) return;
    check(result.contains("Folders") == nonDicom, "folders from a server without non-DICOM queries");
    const base::Array* studies = result["Studies"].array();
    check(studies != nullptr, "a success without studies");
    for (const auto& value : *studies) {
        auto study = value.objectAs<Study>();
        check(study != nullptr, "a listed study that is no study");
        (void)study->getStudyViewModel()->hashedStudyKey();
        if (auto exam = std::dynamic_pointer_cast<Exam>(study)) check(!exam->studies().empty(), "an empty exam");
    }
    if (const base::Array* folders = result["Folders"].array()) {
        for (const auto& value : *folders) {
            auto folder = value.objectAs<Folder>();
            check(folder != nullptr, "a listed folder that is no folder");
            (void)folder->getStudyViewModel()->seriesURL();
        }
    }
}

void seriesList(const base::Data& body) {
    auto operation = LoadSeriesListOperation::create(std::nullopt, {}, std::string("key"), nullptr);
    operation->processResponseData(&body);
    const auto& result = operation->seriesListInfo();
    if (statusOf(result) == 1) return;
    check(result["Identifier"].textValue() == "key", "a success without the study's identifier");
    for (const auto& value : *result["Series"].array()) {
        auto series = value.objectAs<Series>();
        check(series != nullptr, "a listed series that is no series");
        (void)series->getStudyContentViewModel()->hashedSeriesKey();
    }
    for (const auto& value : *result["Documents"].array()) {
        auto document = value.objectAs<NonDicomInstance>();
        check(document != nullptr, "a listed document that is no document");
        (void)document->getStudyContentViewModel()->thumbnailFullLoadingUrl();
    }
}

}  // namespace

extern "C" int fuzzTargetInitialize(int*, char***) {
    Logger::setConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool nonDicom = data[0] & 1;
    auto configuration = AppConfiguration::create();
    if (data[0] & 2) configuration->setFeatures({AppFeatureGroupByExam});
    AppConfiguration::setSharedAppConfiguration(configuration);
    const base::Data body(data + 1, size - 1);
    searchResults(body, nonDicom);
    seriesList(body);
    return 0;
}
