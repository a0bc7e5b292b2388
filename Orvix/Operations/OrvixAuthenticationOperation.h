#pragma once
// Signs the user in with the server's form login: posts "j_username" and "j_password" to the base URL + "login"
// and judges the final answer after the redirects. Made and started by the operation service for requests of kind
// 13; reports {"SessionAuthenticationResult": n} once, on the main thread, to its requester.
//
// The password goes to the login URL only: a redirect away from its host is not followed (a 307 or 308 would
// carry the form along), nor one from https to http. Nothing of the credential is logged.
#include <cstdint>
#include <memory>
#include <optional>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLCredential.h"

namespace orvix {

inline constexpr const char* SessionAuthenticationResultKey = "SessionAuthenticationResult";

// The outcome of a form login. Beyond accepted and rejected, a login the server failed to answer properly (an
// error status, a redirect that was not followed) is a server error, and one that got no answer at all a failed
// connection: neither is a rejection of the user's credentials.
enum class SessionAuthenticationResult : std::int64_t {
    credentialsAccepted = 0,
    credentialsRejected = 1,
    serverError = 2,
    connectionFailed = 3,
};

class OrvixAuthenticationOperation : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixAuthenticationOperation>;

    // initWithUrl:credentials:operationRequester: with the server's base URL.
    static Ref create(const std::optional<net::URL>& baseURL, std::shared_ptr<net::URLCredential> credentials,
                      std::shared_ptr<OrvixOperationServiceClientProtocol> operationRequester);

    // Sets the request up and sends it; returns at once.
    void authenticate();
    void setupRequestHeadersAndParameters();
    // Sets authenticationResult from the final answer (none: no answer arrived).
    void processResponse(const std::optional<net::HTTPURLResponse>& response);

    const std::shared_ptr<net::URLCredential>& credentials() const { return _credentials; }
    void setCredentials(std::shared_ptr<net::URLCredential> credentials) { _credentials = std::move(credentials); }
    const std::optional<net::URL>& url() const { return _url; }
    void setUrl(std::optional<net::URL> url) { _url = std::move(url); }
    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }
    const base::Dictionary& parameters() const { return _parameters; }
    void setParameters(base::Dictionary parameters) { _parameters = std::move(parameters); }
    const base::Dictionary& headers() const { return _headers; }
    void setHeaders(base::Dictionary headers) { _headers = std::move(headers); }
    SessionAuthenticationResult authenticationResult() const { return _authenticationResult; }
    void setAuthenticationResult(SessionAuthenticationResult result) { _authenticationResult = result; }

    // Never shows the password.
    std::string description() const override;

private:
    OrvixAuthenticationOperation() = default;
    void report();

    std::shared_ptr<net::URLCredential> _credentials;
    std::optional<net::URL> _url;
    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
    base::Dictionary _parameters;
    base::Dictionary _headers;
    SessionAuthenticationResult _authenticationResult = SessionAuthenticationResult::credentialsRejected;
};

}  // namespace orvix
