/*
 * Builds the request for the contents of one study and parses the answer into series and
 * documents. The overload taking a study picks the address and parameters from its view model,
 * then passes them to the other overload. The parser sorts the root's children into two arrays and
 * copies them into the result along with the study's identifier. The success mark comes last,
 * after each check that can fail.
 */
#include "Orvix/Operations/LoadSeriesListOperation.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/XMLParser.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/PopulateFromXmlElement.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Models/StudyViewModelConverter.h"
#include "Orvix/Operations/OrvixOperationUrls.h"
#include "Orvix/Operations/OrvixServerGivenURL.h"

namespace orvix {

using namespace zentile;

LoadSeriesListOperation::Ref LoadSeriesListOperation::create(
    std::optional<net::URL> url, base::Dictionary params, std::optional<std::string> studyIdentifier,
    std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    auto operation = Ref(new LoadSeriesListOperation(std::move(url), std::move(params), std::move(operationRequester)));
    operation->_studyIdentifier = std::move(studyIdentifier);
    return operation;
}

LoadSeriesListOperation::Ref LoadSeriesListOperation::create(
    const std::optional<net::URL>& url, const StudyViewModelConverter& study,
    std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester, const std::optional<net::URL>& serverBaseURL) {
    auto viewModel = study.getStudyViewModel();
    std::optional<net::URL> address;
    base::Dictionary params;
    // The study's own address wins even when a study UID is present, and params then stays empty.
    if (viewModel->seriesURL()) {
        address = OrvixServerGivenURL(*viewModel->seriesURL(), serverBaseURL, "Series list address");
    } else if (viewModel->studyInstanceUID()) {
        address = OrvixOperationUrls(OrvixOperationUrls::Series).url(url);
        params.set("StudyInstanceUID", *viewModel->studyInstanceUID());
        if (viewModel->repositoryName()) params.set("DicomRepository", *viewModel->repositoryName());
    } else {
        // The address stays empty here, and the operation is still created, so the caller gets an
        // object to start as in the other cases.
        Logger::logWarning("Series list not requested: the study has no study instance UID");
    }
    // The hashed key travels with the operation and comes back as "Identifier" in the answer,
    // which ties the answer to its study.
    return create(std::move(address), std::move(params), viewModel->hashedStudyKey(), std::move(operationRequester));
}

void LoadSeriesListOperation::processResponseData(const base::Data* body) {
    if (!body || body->empty()) {
        Logger::logWarning("Series list: the answer has no body");
        storeFailure();
        return;
    }
    // No error is asked for, since a refused document and a malformed one end the same way here,
    // unlike in the study search.
    auto root = XMLParser::create()->parseXMLFileWithData(body);
    if (!root) {
        Logger::logWarning("Series list: the answer is not an XML document");
        storeFailure();
        return;
    }
    for (const auto& child : root->children()) {
        const auto name = child->key();
        if (name == "Series")
            _seriesArray.push_back(populateFromXmlElement<Series>(*child));
        else if (name == "NonDicomDocument")
            _nonDicomDocumentsArray.push_back(populateFromXmlElement<NonDicomInstance>(*child));
    }
    // An empty list is a valid answer: it is logged for information and still stored as a success.
    if (_seriesArray.empty() && _nonDicomDocumentsArray.empty())
        Logger::logInfo("Series list: the answer lists no series and no documents");
    base::Array series(_seriesArray.begin(), _seriesArray.end());
    base::Array documents(_nonDicomDocumentsArray.begin(), _nonDicomDocumentsArray.end());
    auto& info = mutableResult();
    info.set("Series", std::move(series));
    info.set("Documents", std::move(documents));
    // The key is set even without an identifier, with a null value, so a successful result has the
    // same three entries in either case.
    info.set("Identifier", _studyIdentifier ? base::Value(*_studyIdentifier) : base::Value());
    storeSuccess();
}

}  // namespace orvix
