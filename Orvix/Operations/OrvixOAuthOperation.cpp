/*
 * Sends the sign-in GET and reports its outcome as one flag.
 */
#include "Orvix/Operations/OrvixOAuthOperation.h"

#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "platform/net/HTTPClient.h"

namespace orvix {

OrvixOAuthOperation::Ref OrvixOAuthOperation::create(const std::optional<net::URL>& url) {
    auto operation = Ref(new OrvixOAuthOperation());
    operation->_url = url;
    return operation;
}

void OrvixOAuthOperation::performOAuth() {
    auto self = std::static_pointer_cast<OrvixOAuthOperation>(shared_from_this());
    net::HTTPClient::shared()->GET(_url, {}, {}, [self](const net::HTTPResult& result) {
        logOrvixRequestFailure("The OAuth sign-in", self->_url, result);
        // The requester is read when the answer arrives, and create sets none, so it has to be set
        // before then for the outcome to be reported.
        if (!self->_operationRequester) return;
        self->_operationRequester->processOperationResult({{OAuthSuccessfulKey, result.succeeded() && result.statusCode() == 200}});
    });
}

}  // namespace orvix
