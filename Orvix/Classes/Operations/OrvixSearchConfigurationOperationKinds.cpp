/*
 * Turns four kinds of search configuration request into running load operations. The registration
 * function at the end ties each kind to a handler. The handler creates the matching operation with
 * a URL and the request's requester, hands it to the request to keep, and then starts it. The
 * repository list alone also depends on the current session, whose server decides which URL is
 * read.
 */
#include "Operations/OrvixSearchConfigurationOperationKinds.h"

#include "Foundation/Logger.h"
#include "Operations/LoadModalityListOperation.h"
#include "Operations/LoadRepositoryListOperation.h"
#include "Operations/LoadSearchCriteriaOperation.h"
#include "Operations/LoadStudyBrowserOperation.h"
#include "Operations/OrvixOperationService.h"
#include "Servers/Server.h"
#include "Services/AppServices.h"
#include "Session/Session.h"

namespace {

using Request = OrvixOperationService::Request;

// Shares its URL with searchCriteria below; the two differ in the operation that handles the
// result.
void modalityList(Request& request) {
    auto operation =
        LoadModalityListOperation::create(request.resourceURL(OrvixOperationUrls::StudyBrowser), request.requester());
    // Kept before it is started, since the local handle ends with this function.
    request.keep(operation);
    operation->getModalityList();
}

void searchCriteria(Request& request) {
    auto operation =
        LoadSearchCriteriaOperation::create(request.resourceURL(OrvixOperationUrls::StudyBrowser), request.requester());
    request.keep(operation);
    operation->getSearchCriteria();
}

// The gate of the current session's server: whether it answers non-DICOM queries (and so serves the JSON list).
std::optional<bool> currentServerSupportsNonDicomQueries() {
    // Each link of the chain may be missing, and any gap ends in nullopt. That is not the same as
    // false, which means a known server without non-DICOM queries.
    auto services = AppServices::applicationDelegate();
    auto session = services ? services->currentSession() : nullptr;
    auto server = session ? session->server() : nullptr;
    auto compatibility = server ? server->versionCompatibility() : nullptr;
    if (!compatibility) return std::nullopt;
    return compatibility->serverSupportsNonDicomQueries();
}

void repositoryList(Request& request) {
    auto supportsNonDicom = currentServerSupportsNonDicomQueries();
    // Tests whether the answer is known, not what it is: a known false goes on and loads the DICOM
    // repositories. When it is unknown, no operation is created or kept.
    if (!supportsNonDicom) {
        Logger::logError("Repository list request without a current session whose server information is known");
        return;
    }
    // The same flag picks the URL and is passed to the operation, so the two agree: true gives
    // DataRepositories and true, false gives DicomRepositories and false.
    auto path = *supportsNonDicom ? OrvixOperationUrls::DataRepositories : OrvixOperationUrls::DicomRepositories;
    auto operation =
        LoadRepositoryListOperation::create(request.resourceURL(path), request.requester(), *supportsNonDicom);
    request.keep(operation);
    operation->getRespositoryList();
}

// Unlike the other handlers, this one passes the base URL and no resource path.
void studyBrowser(Request& request) {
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
