/*
 * Turns a report request into one JSON POST and tells the requester how it went. The kind's step
 * checks the request and creates the operation, which fixes its address and headers;
 * postReportJSON then sends it, and its completion ends in sendReport when the server answered or
 * in sendNoAnswer when it did not. Both outcomes also say whether the report may have been stored,
 * so that a requester can judge whether sending it again risks a duplicate.
 */
#include "Orvix/Operations/OrvixPostReportJSONOperation.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

#include "Orvix/Logging/Logger.h"
#include "Orvix/URLs/QueryParameters.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/net/HTTPClient.h"
#include "platform/base/TextValues.h"

namespace orvix {

namespace {

// Stands in for the missing HTTP status. A requester tells it from a real 500 by the "NoAnswer"
// key, which sendReport leaves out.
constexpr long kNoAnswerStatus = 500;
// Shared by all report posts and read when a post starts, so a change does not reach a post
// already under way.
double gTimeoutInterval = 60.0;

// Failures that leave no doubt that the report never reached the server.
bool neverReachedTheServer(const net::HTTPResult& result) {
    // An error of another domain is not proof that nothing was sent, so it counts as doubtful.
    if (!result.error || result.error->domain != net::NSURLErrorDomain) return false;
    switch (result.error->code) {
        case net::NSURLErrorBadURL:
        case net::NSURLErrorUnsupportedURL:
        case net::NSURLErrorCannotFindHost:
        case net::NSURLErrorCannotConnectToHost:
        case net::NSURLErrorSecureConnectionFailed:
        case net::NSURLErrorServerCertificateUntrusted: return true;
        // Timeouts, broken connections and unlisted codes end here. A code belongs in the list
        // above only if it rules out that the request arrived; otherwise the requester would be
        // told that the report was surely not saved.
        default: return false;
    }
}

// A gateway in front of the archive answered, not the archive: 502, 503 and 504 are a gateway's by their meaning,
// and a 500 is when its page says it comes from a gateway or proxy (their stock error pages name themselves so).
// The archive behind it may well have stored the report.
bool isGatewayAnswer(const net::HTTPResult& result) {
    const long status = result.statusCode();
    if (status == 502 || status == 503 || status == 504) return true;
    // A 500 without a body gives no hint of a gateway and counts as the archive's own answer.
    if (status != 500 || !result.body) return false;
    // The start of the page is enough: a gateway's page is short and says what it is in its title or heading.
    const std::string text = base::asciiLowercased(std::string_view(
        reinterpret_cast<const char*>(result.body->bytes()), std::min<std::size_t>(result.body->length(), 4096)));
    // The text is already lowercase, so a page titled "Bad Gateway" matches the first word.
    for (const char* word : {"gateway", "proxy", "upstream"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

// The request's two keys as the service reads them; a request without a dictionary of texts or a repository text
// is dropped, and no result arrives.
void postReportJSON(OrvixOperationService::Request& request) {
    const base::Dictionary* dictionary = request.params()[PostReportDictionaryKey].dictionary();
    const std::optional<std::string> repository = request.params()[PostReportRepositoryKey].text();
    if (!dictionary || !repository) {
        Logger::logError("Report request dropped: it carries no report or no repository");
        return;
    }
    // Checked before anything is built, because reportBody takes the text of each value. An empty
    // dictionary passes and is posted as an empty JSON object.
    for (const auto& entry : *dictionary) {
        if (!entry.second.text()) {
            Logger::logError("Report request dropped: the report holds a value that is not a text");
            return;
        }
    }
    auto operation = OrvixPostReportJSONOperation::create(request.resourceURL(OrvixOperationUrls::PostReportJSON),
                                                          *dictionary, *repository, request.requester());
    request.keep(operation);
    operation->postReportJSON();
}

}  // namespace

OrvixPostReportJSONOperation::Ref OrvixPostReportJSONOperation::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[OrvixPostReportJSONOperation init] not supported");
}

OrvixPostReportJSONOperation::Ref OrvixPostReportJSONOperation::create(
    const std::optional<net::URL>& url, ReportDictionary reportDictionary, const std::string& repository,
    std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
    // The constructor is private, which rules out std::make_shared. The operation must be owned by
    // a shared_ptr, since postReportJSON calls shared_from_this.
    auto operation = Ref(new OrvixPostReportJSONOperation());
    operation->_url = reportURL(url, repository);
    operation->_reportDictionary = std::move(reportDictionary);
    operation->_operationRequester = std::move(requester);
    operation->_headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    return operation;
}

std::optional<net::URL> OrvixPostReportJSONOperation::reportURL(const std::optional<net::URL>& url,
                                                                const std::string& repository) {
    // A missing address is passed on rather than refused here, so that postReportJSON can report
    // it to the requester as a result.
    if (!url) return std::nullopt;
    return tovURLWithString("", {{PostReportRepositoryKey, repository}}, *url);
}

std::string OrvixPostReportJSONOperation::reportBody(const ReportDictionary& reportDictionary) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // An ordered_json object keeps the order of insertion; the plain json type would sort the keys
    // by name.
    for (const auto& [key, value] : reportDictionary) object[key] = value.textValue();
    // With the default strict handler a single invalid UTF-8 byte would make dump throw, and the
    // report would not be sent.
    return object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

double OrvixPostReportJSONOperation::timeoutInterval() { return gTimeoutInterval; }
void OrvixPostReportJSONOperation::setTimeoutInterval(double seconds) { gTimeoutInterval = seconds; }

void OrvixPostReportJSONOperation::postReportJSON() {
    // Captured by the lambdas below, this reference keeps the operation alive until its outcome is
    // delivered, even when a newer request has taken its slot.
    auto self = std::static_pointer_cast<OrvixPostReportJSONOperation>(shared_from_this());
    if (!_url) {
        Logger::logError("Report not sent: no server address");
        // Queued rather than called directly, so the requester is not called back from inside the
        // call that started the post. Nothing was sent, hence false.
        base::DispatchQueue::main()->async([self] { self->sendNoAnswer(false); });
        return;
    }
    net::URLRequest request(*_url);
    request.setHTTPMethod("POST");
    request.setTimeoutInterval(gTimeoutInterval);
    for (const auto& [field, value] : _headers) request.setValue(value, field);
    const std::string body = reportBody(_reportDictionary);
    request.setHTTPBody(base::Data(std::string_view(body)));
    auto completion = [self](const net::HTTPResult& result) {
        // Any answer counts here, also a 302 or a 404; the transport error is consulted only when
        // there is no response.
        if (result.response)
            self->sendReport(result.statusCode(), isGatewayAnswer(result));
        else
            self->sendNoAnswer(!neverReachedTheServer(result));
    };
    // Refusing every hop makes a redirect the final answer.
    auto followNoRedirect = [](const net::URLRequest&, const net::HTTPURLResponse&,
                               const net::URLRequest&) -> std::optional<net::URLRequest> { return std::nullopt; };
    try {
        net::HTTPClient::shared()->send(std::move(request), net::HTTPResponseHandling::Raw, followNoRedirect,
                                        completion);
    } catch (const base::Exception& exception) {
        // A send that throws is reported as a report that was not saved, again through the queue.
        Logger::logError("Report not sent: " + exception.reason());
        base::DispatchQueue::main()->async([self] { self->sendNoAnswer(false); });
    }
}

void OrvixPostReportJSONOperation::sendNoAnswer(bool mayHaveBeenSaved) {
    if (_operationRequester)
        _operationRequester->processOperationResult({{PostReportStatusCodeKey, static_cast<long long>(kNoAnswerStatus)},
                                                     {PostReportNoAnswerKey, true},
                                                     {PostReportMayHaveBeenSavedKey, mayHaveBeenSaved}});
}

void OrvixPostReportJSONOperation::sendReport(long statusCode, bool gateway) {
    if (!_operationRequester) return;
    base::Dictionary result{{PostReportStatusCodeKey, static_cast<long long>(statusCode)}};
    // Set only for a gateway, so a reader must take a missing key as false: 503 gives "StatusCode"
    // 503 with "MayHaveBeenSaved" true, while 200 gives "StatusCode" alone.
    if (gateway) result.set(PostReportMayHaveBeenSavedKey, true);
    _operationRequester->processOperationResult(result);
}

void registerPostReportJSONOperationKind() {
    OrvixOperationService::registerKind(OrvixOperation::PostReportJSON, postReportJSON);
}

}  // namespace orvix
