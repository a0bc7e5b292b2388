#pragma once
// Asks the server whether the client's HTTP session is signed in, and whether the server sends its users to an
// identity provider: one GET of the authentication-check resource, then a decision on the host that finally
// answered and on the body. Reports {"AuthCheckStatus": "authenticated" | "oauth" | "failed"}, with "OAuthUrl"
// (the final answer's URL) for "oauth". Made by the operation service for the authentication check operation; main
// thread.
//
// With the feature AppFeatureHasOAuth the request runs on a session of its own that follows a redirect only when
// the server's own host issued it: the first hop to an identity provider is followed, a further one from there is
// not, so the final answer comes from the identity provider's first address. A check that gets no answer at all
// reports "failed", so a session never waits for it for ever.
#include <memory>
#include <optional>

#include "Orvix/OperationRequests/OrvixOperationServiceClientProtocol.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/URL.h"

namespace orvix {

inline constexpr const char* AuthCheckStatusKey = "AuthCheckStatus";
inline constexpr const char* OAuthUrlKey = "OAuthUrl";

class LoadServerAuthCheckOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LoadServerAuthCheckOperation>;

    // initWithUrl: (no requester yet)
    static Ref create(const std::optional<net::URL>& url);

    void performAuthCheck();

    // The redirect rule of the operation's own session: follow when the answer that redirects came from the host
    // the request was first sent to (hosts compared as texts), or when neither has a host.
    static bool shouldFollowRedirect(const net::URLRequest& original, const net::HTTPURLResponse& redirect);
    // The result for the request's first URL and the answer it got.
    static base::Dictionary decide(const std::optional<net::URL>& requestURL, const net::HTTPResult& result);

    const std::shared_ptr<OrvixOperationServiceClientProtocol>& operationRequester() const { return _operationRequester; }
    void setOperationRequester(std::shared_ptr<OrvixOperationServiceClientProtocol> requester) {
        _operationRequester = std::move(requester);
    }
    const std::optional<net::URL>& url() const { return _url; }
    const std::shared_ptr<net::HTTPClient>& sessionManager() const { return _sessionManager; }

private:
    LoadServerAuthCheckOperation() = default;

    std::shared_ptr<OrvixOperationServiceClientProtocol> _operationRequester;
    std::optional<net::URL> _url;
    std::shared_ptr<net::HTTPClient> _sessionManager;
};

}  // namespace orvix
