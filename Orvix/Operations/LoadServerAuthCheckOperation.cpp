/*
 * Asks the server whether the session is authenticated and reduces the response to a status of
 * "authenticated", "failed" or "oauth". create picks the HTTP client, performAuthCheck sends the
 * request, and decide judges the final response by its host first and its body second. An answer
 * from another host means that a sign-in page was reached, and its address is passed on.
 */
#include "Orvix/Operations/LoadServerAuthCheckOperation.h"

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "platform/net/PercentEncoding.h"

namespace orvix {

namespace {

// The host of a URL; none without a URL or with an empty host.
std::optional<std::string> hostOf(const std::optional<net::URL>& url) {
    // Two missing hosts compare as equal in the checks below, while a missing host differs from a
    // present one.
    if (!url || url->host().empty()) return std::nullopt;
    return url->host();
}

}  // namespace

LoadServerAuthCheckOperation::Ref LoadServerAuthCheckOperation::create(const std::optional<net::URL>& url) {
    auto operation = Ref(new LoadServerAuthCheckOperation());
    operation->_url = url;
    if (AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureHasOAuth)) {
        // This client is the operation's own, so the redirect rule does not affect requests made
        // through the shared client.
        operation->_sessionManager = net::HTTPClient::create(
            net::HTTPClient::defaultSessionConfiguration(),
            [](const net::URLRequest& original, const net::HTTPURLResponse& redirect,
               const net::URLRequest& proposed) -> std::optional<net::URLRequest> {
                if (!shouldFollowRedirect(original, redirect)) return std::nullopt;
                return proposed;
            });
    } else {
        operation->_sessionManager = net::HTTPClient::shared();
    }
    return operation;
}

bool LoadServerAuthCheckOperation::shouldFollowRedirect(const net::URLRequest& original,
                                                        const net::HTTPURLResponse& redirect) {
    // Compares the host that sent the redirect, not the one it points to. A redirect from server A
    // to host B is followed, but a further one sent by B is not, so B's response is the one decide
    // sees.
    return hostOf(redirect.url()) == hostOf(original.url());
}

base::Dictionary LoadServerAuthCheckOperation::decide(const std::optional<net::URL>& requestURL,
                                                      const net::HTTPResult& result) {
    if (result.response) {
        if (hostOf(result.response->url()) != hostOf(requestURL))
            return {{AuthCheckStatusKey, "oauth"}, {OAuthUrlKey, result.response->url().value()}};
    }
    // No answer (with or without the feature), or an answer of the server's own host: the body decides.
    const bool authenticated = result.body && net::isValidUTF8(result.body->view()) && result.body->view() == "authenticated";
    return {{AuthCheckStatusKey, authenticated ? "authenticated" : "failed"}};
}

void LoadServerAuthCheckOperation::performAuthCheck() {
    auto self = std::static_pointer_cast<LoadServerAuthCheckOperation>(shared_from_this());
    net::HTTPClient::Options options;
    options.timeoutInterval = UserPreferences::connectionTimeout();
    _sessionManager->GET(_url, {}, std::move(options), [self](const net::HTTPResult& result) {
        logOrvixRequestFailure("The authentication check", self->_url, result);
        // create sets no requester. The field is read only on completion, so it has to be set by
        // then for the outcome to reach anyone.
        if (self->_operationRequester) self->_operationRequester->processOperationResult(decide(self->_url, result));
    });
}

}  // namespace orvix
