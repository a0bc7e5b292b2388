/*
 * Runs one form login from request to verdict. The caller creates the operation and calls
 * authenticate, which builds the form and posts it; the completion then turns the final answer
 * into a SessionAuthenticationResult and hands that to the requester. The verdict is stored in the
 * operation between those two steps, so the answer has to be judged before it is reported.
 */
#include "Orvix/Operations/OrvixAuthenticationOperation.h"

#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Operations/OrvixOperationUrls.h"
#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/base/TextValues.h"

namespace orvix {

OrvixAuthenticationOperation::Ref OrvixAuthenticationOperation::create(
    const std::optional<net::URL>& baseURL, std::shared_ptr<net::URLCredential> credentials,
    std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester) {
    auto operation = Ref(new OrvixAuthenticationOperation());
    operation->_credentials = std::move(credentials);
    operation->_operationRequester = std::move(operationRequester);
    operation->_url = OrvixURLByAppendingPathComponent(baseURL, "login");
    return operation;
}

void OrvixAuthenticationOperation::setupRequestHeadersAndParameters() {
    // Both dictionaries are built afresh, and authenticate calls this first, so headers or
    // parameters set from outside before it are overwritten. Without a credential the form still
    // goes out, with empty strings for both fields.
    _headers = base::Dictionary{{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    _parameters = base::Dictionary{{"j_username", _credentials ? _credentials->user() : std::string()},
                                   {"j_password", _credentials ? _credentials->password() : std::string()}};
}

void OrvixAuthenticationOperation::authenticate() {
    setupRequestHeadersAndParameters();
    net::HTTPClient::Options options;
    options.timeoutInterval = UserPreferences::connectionTimeout();
    for (const auto& [name, value] : _headers) options.headers.set(name, value.textValue());
    // Each hop stays on the host the credentials were meant for.
    options.redirectHook = [](const net::URLRequest& original, const net::HTTPURLResponse&,
                              const net::URLRequest& proposed) -> std::optional<net::URLRequest> {
        // Refusing the hop leaves the redirect itself as the final answer: a 302 to another host
        // is outside 200-299 and ends as serverError, not as a rejected password.
        if (!original.url() || !proposed.url() || proposed.url()->host() != original.url()->host()) return std::nullopt;
        return proposed;
    };
    // The completion's copy of this pointer keeps the operation alive until the answer has been
    // reported.
    auto self = std::static_pointer_cast<OrvixAuthenticationOperation>(shared_from_this());
    net::HTTPClient::shared()->POST(_url, _parameters, net::HTTPBodyEncoding::Form, std::move(options),
                                    [self](const net::HTTPResult& result) {
                                        logOrvixRequestFailure("The login", self->_url, result);
                                        self->processResponse(result.response);
                                        self->report();
                                    });
}

void OrvixAuthenticationOperation::processResponse(const std::optional<net::HTTPURLResponse>& response) {
    if (!response) {
        _authenticationResult = SessionAuthenticationResult::connectionFailed;
        return;
    }
    const long status = response->statusCode();
    // The address is tested before the status because a login page served with status 200 would
    // otherwise count as accepted. Lowercasing lets "Login.jsp" match as well.
    if (base::asciiLowercased(response->url().absoluteString()).find("login.jsp") != std::string::npos)
        _authenticationResult = SessionAuthenticationResult::credentialsRejected;
    else if (status >= 200 && status <= 299)
        _authenticationResult = SessionAuthenticationResult::credentialsAccepted;
    else
        _authenticationResult = SessionAuthenticationResult::serverError;
}

void OrvixAuthenticationOperation::report() {
    if (!_operationRequester) return;
    _operationRequester->processOperationResult(
        {{SessionAuthenticationResultKey, static_cast<std::int64_t>(_authenticationResult)}});
}

std::string OrvixAuthenticationOperation::description() const {
    return "<OrvixAuthenticationOperation " + (_url ? _url->stringWithoutQuery() : std::string("(no URL)")) + ">";
}

}  // namespace orvix
