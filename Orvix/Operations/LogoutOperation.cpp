#include "Orvix/Operations/LogoutOperation.h"

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Operations/OrvixRequestFailureLog.h"
#include "platform/net/CookieStore.h"

namespace orvix {

LogoutOperation::Ref LogoutOperation::create(const std::optional<net::URL>& url) {
    auto operation = Ref(new LogoutOperation());
    operation->_url = url;
    if (AppConfiguration::sharedAppConfiguration()->hasFeature(AppFeatureHasOAuth)) {
        operation->_sessionManager = net::HTTPClient::create(
            net::HTTPClient::defaultSessionConfiguration(),
            [](const net::URLRequest&, const net::HTTPURLResponse&, const net::URLRequest&) { return std::nullopt; });
    } else {
        operation->_sessionManager = net::HTTPClient::shared();
    }
    return operation;
}

void LogoutOperation::logout() {
    auto self = std::static_pointer_cast<LogoutOperation>(shared_from_this());
    OrvixOperationService::cancelAllOperations();
    // The sign-in cookie is read now, not when the request goes out: the imaging session's disconnect, which the
    // end of a session starts right after the logout, removes the same cookie, and a logout without it would
    // leave the user signed in at the server.
    net::HTTPClient::Options options;
    if (_url) {
        if (auto cookie = net::CookieStore::shared()->cookieHeaderForURL(*_url)) options.headers.set("Cookie", *cookie);
    }
    _sessionManager->GET(_url, {}, std::move(options), [self](const net::HTTPResult& result) {
        logOrvixRequestFailure("The logout", self->_url, result);
        // Not only the cookies the logout address would carry: those of the server's other paths go too.
        if (self->_url) clearCookiesOfHost(*self->_url);
    });
}

void LogoutOperation::clearCookiesOfHost(const net::URL& url) {
    auto store = net::CookieStore::shared();
    const std::string& host = url.host();
    for (const auto& cookie : store->cookies()) {
        const bool ofHost = cookie.hostOnly ? cookie.domain == host : net::domainMatches(host, cookie.domain);
        if (ofHost) store->deleteCookie(cookie);
    }
}

}  // namespace orvix
