/*
 * Carries a list request from the GET to the requester's answer. sendRequest starts it,
 * requestCompleted sorts the outcome into failure or a body to parse, and answerRequester hands
 * over whatever the result dictionary then holds. That dictionary is the state the steps share, so
 * it must be filled before the answer goes out.
 */
#include "Orvix/Operations/OrvixListOperation.h"

#include "Orvix/Logging/Logger.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/Exception.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/Redirect.h"

namespace orvix {

namespace {

std::string failureReason(const net::HTTPResult& result) {
    // The error is read only for a transport error; otherwise the status code explains the
    // failure.
    if (result.isTransportError()) return "no answer (error " + std::to_string(result.error->code) + ")";
    return "status " + std::to_string(result.statusCode());
}

}  // namespace

OrvixListOperation::OrvixListOperation(std::optional<net::URL> url, base::Dictionary params,
                                       std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester)
    : _url(std::move(url)), _params(std::move(params)), _operationRequester(std::move(operationRequester)) {}

void OrvixListOperation::sendRequest() {
    auto self = std::static_pointer_cast<OrvixListOperation>(shared_from_this());
    net::HTTPClient::Options options;
    options.handling = validatesResponse() ? net::HTTPResponseHandling::RawChecked : net::HTTPResponseHandling::Raw;
    // The query names patients and studies: a redirect may not carry it to another host.
    options.redirectHook = net::sameOriginRedirectHook();
    try {
        net::HTTPClient::shared()->GET(_url, _params, std::move(options),
                                       [self](const net::HTTPResult& result) { self->requestCompleted(result); });
    } catch (const base::Exception& exception) {
        // A parameter value that has no query form (a date, an object): nothing is sent, and the requester still
        // hears of it, as of any failed request.
        Logger::logError(std::string(operationName()) + " request not sent: " + exception.reason());
        // This path goes round requestCompleted, so a kind's override of that method or of
        // logsFailure has no say here. Queuing the block lets sendRequest return before the
        // requester is called.
        base::DispatchQueue::main()->async([self] {
            self->storeFailure();
            self->answerRequester();
        });
    }
}

void OrvixListOperation::requestCompleted(const net::HTTPResult& result) {
    if (!result.succeeded()) {
        // logsFailure decides about the log line alone; the failure is stored and answered either
        // way.
        if (logsFailure(result))
            Logger::logWarning(std::string(operationName()) + " request failed: " + failureReason(result));
        storeFailure();
    } else {
        // An empty body becomes a null pointer, so the parse step has a single "no bytes" case to
        // handle.
        const base::Data* body = result.body && !result.body->empty() ? &*result.body : nullptr;
        // No status is stored after this call: the kind's parse step has to call storeSuccess or
        // storeFailure itself.
        processResponseData(body);
    }
    answerRequester();
}

base::Dictionary OrvixListOperation::answer() const { return {{resultKey(), _result}}; }

void OrvixListOperation::storeFailure() {
    // Clearing first keeps entries from a half-finished parse out of a failed answer.
    _result.clear();
    _result.set(OperationStatusKey, static_cast<std::uint64_t>(TOVOperationStatus::Failure));
}

void OrvixListOperation::storeSuccess() {
    _result.set(OperationStatusKey, static_cast<std::uint64_t>(TOVOperationStatus::Success));
}

void OrvixListOperation::answerRequester() {
    if (_operationRequester) _operationRequester->processOperationResult(answer());
}

}  // namespace orvix
