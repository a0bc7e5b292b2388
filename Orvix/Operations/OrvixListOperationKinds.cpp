/*
 * Holds the steps that turn a service request for a study list, thumbnails or reports into a
 * started operation. The service calls the step registered for the request's kind; the step reads
 * its input from the request's parameters, chooses the address, creates the operation, has the
 * service keep it and then starts it. A step that finds required input missing logs that and
 * returns, so the requester hears nothing of it.
 */
#include "Orvix/Operations/OrvixListOperationKinds.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/StudyContentViewModelConverter.h"
#include "Orvix/Models/StudyViewModelConverter.h"
#include "Orvix/Operations/LoadInstanceListOperation.h"
#include "Orvix/Operations/LoadSearchResultsOperation.h"
#include "Orvix/Operations/LoadSeriesListOperation.h"
#include "Orvix/Operations/LoadStructuredReportListOperation.h"
#include "Orvix/Operations/LoadThumbnailOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Operations/OrvixServerGivenURL.h"

namespace orvix {

namespace {

using Request = OrvixOperationService::Request;

// The pointer leads into the request's own parameters and is null when they hold no such
// dictionary, so each caller tests it before use.
const base::Dictionary* queryParams(const Request& request) { return request.params()[OperationParamsKey].dictionary(); }

void searchResults(Request& request) {
    const base::Value& nonDicom = request.params()["ServerSupportsNonDicomQueries"];
    // A missing flag is not taken as false, because the flag chooses which address is asked.
    if (!nonDicom.isBool()) {
        Logger::logError("Unable to query server for search without specified search type");
        return;
    }
    const base::Dictionary* params = queryParams(request);
    if (!params) {
        Logger::logError("Search request without search parameters");
        return;
    }
    const bool supportsNonDicom = nonDicom.boolValue();
    const bool related = request.kind() == OrvixOperation::RelatedSearchResults;
    // The kind and the flag together pick one of four addresses: a related search without
    // non-DICOM support asks RelatedStudies, while a plain search with it asks SearchResults. The
    // result key further down depends on the kind alone, so the requester finds its answer under
    // the same key whichever address was used.
    OrvixOperationUrls path = related ? (supportsNonDicom ? OrvixOperationUrls::RelatedSearchResults
                                                          : OrvixOperationUrls::RelatedStudies)
                                      : (supportsNonDicom ? OrvixOperationUrls::SearchResults : OrvixOperationUrls::StudyList);
    auto operation = LoadSearchResultsOperation::create(*params, request.resourceURL(path), supportsNonDicom,
                                                        related ? RelatedSearchResultsResultKey : SearchResultsResultKey,
                                                        request.requester());
    request.keep(operation);
    operation->getSearchResults();
}

void seriesList(Request& request) {
    const base::Dictionary& keys = request.params();
    auto seriesAddress = request.resourceURL(OrvixOperationUrls::Series);
    LoadSeriesListOperation::Ref operation;
    // A study object takes precedence: when there is one, "SeriesURL", "Identifier" and the query
    // parameters are not looked at.
    if (auto study = keys["Study"].objectAs<StudyViewModelConverter>()) {
        operation = LoadSeriesListOperation::create(seriesAddress, *study, request.requester(), request.baseURL());
    } else {
        const base::Dictionary* params = queryParams(request);
        auto ownAddress = keys["SeriesURL"].text();
        // An address at the top level of the request wins over one inside the query parameters.
        if (!ownAddress && params) ownAddress = (*params)["SeriesURL"].text();
        auto identifier = keys["Identifier"].text();
        // Without a study object the identifier is required in both cases below, whether an
        // address or parameters were given.
        if (!identifier) {
            Logger::logError("Series list request without a study identifier");
            return;
        }
        if (ownAddress) {
            // The given address is used with an empty parameter dictionary, so query parameters
            // that came with the request are not passed on.
            operation = LoadSeriesListOperation::create(
                OrvixServerGivenURL(*ownAddress, request.baseURL(), "Series list address"), {}, identifier,
                request.requester());
        } else if (params) {
            operation = LoadSeriesListOperation::create(seriesAddress, *params, identifier, request.requester());
        } else {
            Logger::logError("Series list request without a study, an address or parameters");
            return;
        }
    }
    request.keep(operation);
    operation->getSeriesList();
}

void thumbnails(Request& request) {
    // The slot is emptied before the input is checked, so a request without items also lets go of
    // the operation kept from an earlier one.
    request.releaseKeptOperation();
    const base::Array* items = request.params()["Series"].array();
    if (!items) {
        Logger::logError("Thumbnail request without items");
        return;
    }
    const auto seriesAddress = request.resourceURL(OrvixOperationUrls::Series);
    for (const auto& item : *items) {
        auto operation =
            LoadThumbnailOperation::create(seriesAddress, item.object(), request.requester(), request.baseURL());
        // An unusable item is skipped and the remaining ones are still loaded.
        if (!operation) {
            Logger::logError("Thumbnail request for an item that is neither a series nor a document");
            continue;
        }
        // All items share one slot, so each call replaces the one before: after three usable items
        // the service keeps the third operation. Their answers go to the same requester and carry
        // the same generation, so the generation cannot tell one item's answer from another's.
        request.keep(operation);
        operation->getThumbnail();
    }
}

// The parameters and the requester's series of the instance list and structured reports operations, both required.
bool listInputs(const Request& request, const char* what, const base::Dictionary*& params, const base::Array*& series) {
    // Both outputs are written even when the check fails and either may then be null, so callers
    // may use them only after a true return.
    params = queryParams(request);
    series = request.params()["OriginalSeries"].array();
    if (params && series) return true;
    Logger::logError(std::string(what) + " request without parameters or series");
    return false;
}

void instanceList(Request& request) {
    const base::Dictionary* params = nullptr;
    const base::Array* series = nullptr;
    // Returning here leaves the slot as it was, with any earlier instance list operation still
    // kept.
    if (!listInputs(request, "Instance list", params, series)) return;
    auto operation = LoadInstanceListOperation::create(request.resourceURL(OrvixOperationUrls::InstanceList), *params,
                                                       *series, request.requester());
    request.keep(operation);
    operation->getInstanceList();
}

void structuredReports(Request& request) {
    // Unlike the instance list, this step empties its slot first, so a request with missing input
    // leaves nothing kept.
    request.releaseKeptOperation();
    const base::Dictionary* params = nullptr;
    const base::Array* series = nullptr;
    if (!listInputs(request, "Structured report list", params, series)) return;
    auto operation = LoadStructuredReportListOperation::create(
        request.resourceURL(OrvixOperationUrls::StructuredReports), *params, *series, request.requester(),
        request.baseURL());
    request.keep(operation);
    operation->getStructuredReportInfo();
}

}  // namespace

void registerListOperationKinds() {
    OrvixOperationService::registerKind(OrvixOperation::SearchResults, searchResults);
    // The third argument names the slot. Keeping a related search therefore replaces a kept plain
    // search, and the reverse, and keptOperation returns the same object for either kind.
    OrvixOperationService::registerKind(OrvixOperation::RelatedSearchResults, searchResults,
                                        OrvixOperation::SearchResults);
    OrvixOperationService::registerKind(OrvixOperation::SeriesList, seriesList);
    OrvixOperationService::registerKind(OrvixOperation::Thumbnails, thumbnails);
    OrvixOperationService::registerKind(OrvixOperation::InstanceList, instanceList);
    OrvixOperationService::registerKind(OrvixOperation::StructuredReports, structuredReports);
}

}  // namespace orvix
