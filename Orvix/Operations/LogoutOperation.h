#pragma once
// Ends the user's sign-in on the server: a GET of the base URL + "logout". As it goes out, the operation
// service's queued completions (answers for the session that ends) are dropped; once it has completed, whatever
// the outcome, every cookie of the server's host goes from the shared cookie store. Answers queued by then are
// left alone: they may be the next session's, which began while the logout was under way. Made by the operation service
// for the logout operation; reports nothing.
//
// With the feature AppFeatureHasOAuth the request runs on a session of its own that follows no redirect (the
// server sends a signed-in user on to the identity provider, which must not be asked here); otherwise on the HTTP
// client's shared session. Main thread; the completion keeps the operation until it has run.
#include <memory>
#include <optional>

#include "platform/base/Object.h"
#include "platform/net/HTTPClient.h"
#include "platform/net/URL.h"

namespace orvix {

class LogoutOperation : public base::Object {
public:
    using Ref = std::shared_ptr<LogoutOperation>;

    // initWithUrl:
    static Ref create(const std::optional<net::URL>& url);

    void logout();

    const std::optional<net::URL>& url() const { return _url; }
    void setUrl(std::optional<net::URL> url) { _url = std::move(url); }
    const std::shared_ptr<net::HTTPClient>& sessionManager() const { return _sessionManager; }

    // Removes from the shared cookie store every cookie that any address of the URL's host would carry.
    static void clearCookiesOfHost(const net::URL& url);

private:
    LogoutOperation() = default;

    std::optional<net::URL> _url;
    std::shared_ptr<net::HTTPClient> _sessionManager;
};

}  // namespace orvix
