#pragma once
// Completes an OAuth sign-in: a GET of the identity provider's return address moved onto the server's own scheme
// (the server redeems the code and signs the cookie in), through the HTTP client's shared session, which follows
// every redirect. Reports {"OAuthSuccessful": true} when the final answer's status is exactly 200, false for
// anything else. Made by the operation service for the OAuth operation; main thread. The code is never logged.
#include <memory>
#include <optional>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"

namespace orvix {

inline constexpr const char* OAuthSuccessfulKey = "OAuthSuccessful";

class OrvixOAuthOperation : public base::Object {
public:
    using Ref = std::shared_ptr<OrvixOAuthOperation>;

    // initWithUrl: (no requester yet)
    static Ref create(const std::optional<net::URL>& url);

    void performOAuth();

    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }
    const std::optional<net::URL>& url() const { return _url; }

private:
    OrvixOAuthOperation() = default;

    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
    std::optional<net::URL> _url;
};

}  // namespace orvix
