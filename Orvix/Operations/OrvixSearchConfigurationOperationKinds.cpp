/*
 * Supplies the service's steps for the kinds that load search choices and study browser
 * configuration. Each step builds its operation for the request's requester, keeps it in the slot
 * and then starts it. The modality list and the search criteria are both read from the study
 * browser resource, while the repository list picks its resource by what the current server
 * supports.
 */
#include "Orvix/Operations/OrvixSearchConfigurationOperationKinds.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Operations/LoadModalityListOperation.h"
#include "Orvix/Operations/LoadRepositoryListOperation.h"
#include "Orvix/Operations/LoadSearchCriteriaOperation.h"
#include "Orvix/Operations/LoadStudyBrowserOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"

namespace orvix {

using namespace zentile;

namespace {

using Request = OrvixOperationService::Request;

void modalityList(Request& request) {
    auto operation =
        LoadModalityListOperation::create(request.resourceURL(OrvixOperationUrls::StudyBrowser), request.requester());
    request.keep(operation);
    operation->getModalityList();
}

void searchCriteria(Request& request) {
    auto operation =
        LoadSearchCriteriaOperation::create(request.resourceURL(OrvixOperationUrls::StudyBrowser), request.requester());
    request.keep(operation);
    operation->getSearchCriteria();
}

void repositoryList(Request& request) {
    // Three outcomes: true, false, or unknown. The answer comes from the current session, not from
    // the request's base URL.
    auto supportsNonDicom = Utilities::currentServerSupportsNonDicomQueries();
    if (!supportsNonDicom) {
        Logger::logError("Repository list request without a current session whose server information is known");
        // Nothing is built, so the requester receives no result and the slot keeps its earlier
        // operation.
        return;
    }
    auto path = *supportsNonDicom ? OrvixOperationUrls::DataRepositories : OrvixOperationUrls::DicomRepositories;
    // The flag that chose the path goes to the operation too, so the two must stay in step.
    auto operation =
        LoadRepositoryListOperation::create(request.resourceURL(path), request.requester(), *supportsNonDicom);
    request.keep(operation);
    operation->getRespositoryList();
}

void studyBrowser(Request& request) {
    // This operation takes the base URL itself, not a resolved resource path.
    auto operation = LoadStudyBrowserOperation::create(request.baseURL(), request.requester());
    request.keep(operation);
    operation->getStudyBrowserXml();
}

}  // namespace

void registerSearchConfigurationOperationKinds() {
    OrvixOperationService::registerKind(OrvixOperation::ModalityList, modalityList);
    OrvixOperationService::registerKind(OrvixOperation::SearchCriteria, searchCriteria);
    OrvixOperationService::registerKind(OrvixOperation::RepositoryList, repositoryList);
    OrvixOperationService::registerKind(OrvixOperation::StudyBrowser, studyBrowser);
}

}  // namespace orvix
