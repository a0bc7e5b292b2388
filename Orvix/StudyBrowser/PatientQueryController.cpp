/*
 * Turns browsing requests into parameter dictionaries for the shared operation service and turns
 * the answers back into typed lists for a delegate. Each load method goes through perform, which
 * names this object as requester, so the answer comes back through processOperationResult. That
 * method picks the handler by the key the result holds and compares searches and related searches
 * with the number kept from their latest request. The handlers unpack status and lists, call the
 * delegate and, for both kinds of search, hide the progress display afterwards.
 */
#include "Orvix/StudyBrowser/PatientQueryController.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/Study.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"

namespace orvix {

namespace {

// The objects of an array entry as T; none when the entry is not an array.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> objectsOf(const base::Dictionary& info, const char* key) {
    const base::Array* array = info[key].array();
    // Keeps "no list" apart from "empty list": a missing or non-array entry gives nullopt, an
    // array without elements gives an empty vector.
    if (!array) return std::nullopt;
    std::vector<std::shared_ptr<T>> objects;
    objects.reserve(array->size());
    // Elements of another type are skipped silently, so three values of which one is not a T give
    // two objects, still in their order.
    for (const auto& value : *array)
        if (auto object = value.objectAs<T>()) objects.push_back(std::move(object));
    return objects;
}

std::uint64_t statusOf(const base::Dictionary& info) {
    // A result without a status reads as 0, the value the delegate's header gives for success.
    return static_cast<std::uint64_t>(info[OperationStatusKey].integerValue(0));
}

}  // namespace

PatientQueryController::Ref PatientQueryController::createWithServerSupportsNonDicomQueries(
    bool serverSupportsNonDicomQueries) {
    auto controller = Ref(new PatientQueryController());
    controller->_serverSupportsNonDicomQueries = serverSupportsNonDicomQueries;
    return controller;
}

PatientQueryController::~PatientQueryController() {
    if (_progressSpinner) _progressSpinner->stopProgressMonitor();
}

std::uint64_t PatientQueryController::perform(const base::Dictionary& request) {
    // shared_from_this needs a shared_ptr that already owns the object, which the private
    // constructor and the factory ensure; it must not be reached from the constructor or
    // destructor.
    auto self = std::static_pointer_cast<PatientQueryController>(shared_from_this());
    return OrvixOperationService::getSharedInstance()->performOperationWithParams(request, self);
}

void PatientQueryController::startProgressMonitor() {
    if (_progressSpinner) _progressSpinner->startProgressMonitor();
}

void PatientQueryController::hideProgressMonitor() {
    if (_progressSpinner) _progressSpinner->hideProgressMonitor();
}

void PatientQueryController::loadSearchResults(const base::Dictionary& params) {
    startProgressMonitor();
    // The number is stored once the service has returned, replacing that of any earlier search,
    // whose answer then no longer passes isLatest.
    _latestSearch = perform({{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::SearchResults)},
                             {OperationParamsKey, params},
                             {"ServerSupportsNonDicomQueries", _serverSupportsNonDicomQueries}});
}

void PatientQueryController::loadRelatedSearchResults(const base::Dictionary& params) {
    startProgressMonitor();
    _latestRelatedSearch = perform({{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::RelatedSearchResults)},
                                    {OperationParamsKey, params},
                                    {"ServerSupportsNonDicomQueries", _serverSupportsNonDicomQueries}});
}

void PatientQueryController::loadSeriesListWithURLParams(const base::Dictionary& params,
                                                         const std::string& studyIdentifier, bool sortResults) {
    perform({{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::SeriesList)},
             {OperationParamsKey, params},
             {"Identifier", studyIdentifier},
             {"SortResults", sortResults}});
}

void PatientQueryController::loadSeriesListForStudy(const std::shared_ptr<StudyViewModelConverter>& study, bool) {
    startProgressMonitor();
    // The cast goes sideways from the view model interface to base::Object; a study that is not a
    // base::Object would travel as null. No parameter dictionary is sent here, just the study
    // itself.
    perform({{OperationTypeKey, static_cast<std::uint64_t>(OrvixOperation::SeriesList)},
             {"Study", std::dynamic_pointer_cast<base::Object>(study)}});
}

bool PatientQueryController::isLatest(const base::Dictionary& result, std::uint64_t latest) {
    const base::Value& generation = result[OperationGenerationKey];
    // With 8 stored as latest, an answer carrying 7 fails and one carrying 8 passes; a result with
    // no generation passes whatever is stored.
    return generation.isNull() || static_cast<std::uint64_t>(generation.integerValue(0)) == latest;
}

void PatientQueryController::processOperationResult(const base::Dictionary& result) {
    if (const base::Dictionary* info = result["SearchResults"].dictionary()) {
        // Returning before the handler matters: the handler would hide the progress display that
        // the newer search still needs.
        if (!isLatest(result, _latestSearch)) {
            Logger::logInfo("The answer to an earlier search is dropped");
            return;
        }
        onLoadSearchResultsOperationFinished(*info);
    } else if (const base::Dictionary* related = result["RelatedSearchResults"].dictionary()) {
        if (!isLatest(result, _latestRelatedSearch)) {
            Logger::logInfo("The answer to an earlier related search is dropped");
            return;
        }
        onLoadRelatedSearchResultsOperationFinished(*related);
    } else if (const base::Dictionary* series = result["SeriesList"].dictionary()) {
        onLoadSeriesListOperationFinished(*series);
    }
}

void PatientQueryController::onLoadSearchResultsOperationFinished(const base::Dictionary& info) {
    // The lock holds the delegate alive for the length of the call. If it is already gone the
    // lists are dropped, but the display is still hidden below.
    if (auto target = delegate())
        target->loadSearchResultsDidFinishWithStatus(statusOf(info), objectsOf<Study>(info, "Studies"),
                                                     objectsOf<Folder>(info, "Folders"));
    hideProgressMonitor();
}

void PatientQueryController::onLoadRelatedSearchResultsOperationFinished(const base::Dictionary& info) {
    if (auto target = delegate())
        target->loadRelatedSearchResultsDidFinishWithStatus(statusOf(info), objectsOf<Study>(info, "Studies"),
                                                            objectsOf<Folder>(info, "Folders"));
    hideProgressMonitor();
}

void PatientQueryController::onLoadSeriesListOperationFinished(const base::Dictionary& info) {
    if (auto target = delegate())
        target->loadSeriesListDidFinishWithStatus(statusOf(info), objectsOf<Series>(info, "Series"),
                                                  objectsOf<NonDicomInstance>(info, "Documents"),
                                                  info["Identifier"].text());
}

}  // namespace orvix
