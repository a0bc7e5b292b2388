/*
 * Fetches one web address from the server as a JSON string and hands it to a requester. The
 * registered handler takes an action id and a study out of the service request, and create turns
 * them into an escaped address and a fixed set of query pairs. getImageExchangeUrl sends the GET;
 * its completion stores the string of a usable body and calls sendReport. A failure skips the
 * store, so the report then carries the member's initial empty string.
 */
#include "Orvix/Operations/LoadImageExchangeUrlOperation.h"

#include <nlohmann/json.hpp>

#include "Orvix/Logging/Logger.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Operations/LoadThumbnailOperation.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

namespace {

void imageExchangeUrl(OrvixOperationService::Request& request) {
    const base::Dictionary& keys = request.params();
    const auto actionId = keys[ImageExchangeActionIdKey].text();
    auto study = keys[ImageExchangeStudyParametersKey].objectAs<Study>();
    if (!actionId || !study) {
        Logger::logError("Image exchange address request without an action id or a study");
        return;
    }
    auto operation = LoadImageExchangeUrlOperation::create(request.resourceURL(OrvixOperationUrls::ImageExchangeUrl),
                                                           *actionId, std::move(study), request.requester());
    request.keep(operation);
    operation->getImageExchangeUrl();
}

}  // namespace

LoadImageExchangeUrlOperation::Ref LoadImageExchangeUrlOperation::create(
    const std::optional<net::URL>& url, const std::string& actionId, std::shared_ptr<Study> study,
    std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
    // Checked before anything is built, because paramsForStudy dereferences the study and
    // sendReport dereferences the requester without a test of its own.
    if (!study || !requester)
        throw base::Exception(base::NSInvalidArgumentException,
                              "An image exchange address request needs a study and a requester");
    auto operation = Ref(new LoadImageExchangeUrlOperation());
    // The id is the server's: escaped as one segment, it can never climb out of the route or add a query.
    operation->_url = OrvixURLByAppendingPathComponent(url, LoadThumbnailOperation::pathSegmentForUID(actionId));
    operation->_actionId = actionId;
    // The pairs must be taken here, before the next line moves the study pointer away. They are a
    // snapshot: a change to the study after this point does not reach the query.
    operation->_params = paramsForStudy(*study);
    operation->_study = std::move(study);
    operation->_operationRequester = std::move(requester);
    return operation;
}

// An absent field becomes an empty value rather than a missing pair, so the map has the same seven
// keys for any study.
std::map<std::string, std::string> LoadImageExchangeUrlOperation::paramsForStudy(const Study& study) {
    return {
        {"PatientName", study.patientName().value_or("")},
        {"PatientID", study.patientID().value_or("")},
        {"PatientBirthDate", study.patientBirthDate().value_or("")},
        {"PatientSex", study.patientSex().value_or("")},
        {"AccessionNumber", study.accessionNumber().value_or("")},
        {"StudyInstanceUID", study.studyInstanceUID().value_or("")},
        {"DicomRepository", study.repositoryName().value_or("")},
    };
}

std::optional<std::string> LoadImageExchangeUrlOperation::imageExchangeUrlFromBody(const base::Data* body) {
    if (!body || body->empty()) return std::nullopt;
    // The false argument turns off parse exceptions, so malformed text comes back as a discarded
    // value. The body "abc" with its quotes yields abc; the same letters without quotes are
    // discarded, and {"a":1} parses but is no string, so both yield nothing.
    const auto document = nlohmann::json::parse(body->view(), nullptr, false);
    if (document.is_discarded() || !document.is_string()) return std::nullopt;
    return document.get<std::string>();
}

void LoadImageExchangeUrlOperation::getImageExchangeUrl() {
    net::HTTPClient::Options options;
    options.handling = net::HTTPResponseHandling::RawChecked;
    base::Dictionary query;
    for (const auto& [key, value] : _params) query.set(key, value);
    auto self = std::static_pointer_cast<LoadImageExchangeUrlOperation>(shared_from_this());
    auto completion = [self](const net::HTTPResult& result) {
        if (result.succeeded())
            if (auto address = imageExchangeUrlFromBody(result.body ? &*result.body : nullptr))
                self->_imageExchangeUrl = std::move(*address);
        self->sendReport();
    };
    // GET can throw instead of answering. The report is then queued on the main queue, so the
    // requester is not called back from inside getImageExchangeUrl, and the captured self keeps
    // the operation alive until that block has run.
    try {
        net::HTTPClient::shared()->GET(_url, query, std::move(options), completion);
    } catch (const base::Exception&) {
        // The reason may quote the address with its query: not logged.
        base::DispatchQueue::main()->async([self] { self->sendReport(); });
    }
}

void LoadImageExchangeUrlOperation::sendReport() {
    _operationRequester->processOperationResult({{ImageExchangeUrlResultKey, _imageExchangeUrl}});
}

void registerImageExchangeUrlOperationKind() {
    OrvixOperationService::registerKind(OrvixOperation::ImageExchangeUrl, imageExchangeUrl);
}

}  // namespace orvix
