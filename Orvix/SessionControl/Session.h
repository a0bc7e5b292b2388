#pragma once
// The application's record of one working session with one server: the server, the URL the session was made
// from, the return URL, credentials handed in by a launch URL, the launch URL's query parameters, and the flags
// the session controller and the shell keep for the session.
//
// Making a session reads the URL: the scheme decides the security ("orvixs" and "https" are secure), host and port
// make the server, the query becomes the parameters ("username" and "password" leave them to become a credential
// kept for the application session only), "returnUrl" the return URL, and a share path ("/zentile/share/TOKEN")
// the parameter "collaborationtoken" when the URL has a query. It also drops the completions queued on the HTTP
// client's shared session and points the shared operation service at the new server, once.
//
// Nothing changes by itself afterwards: the session controller and the shell set what they keep. The description
// never shows the credential, the parameters or more of the launch URL than its address without query and share
// token. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Servers/Server.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"
#include "platform/net/URL.h"
#include "platform/net/URLCredential.h"

namespace orvix {

enum class SessionState : std::int64_t {
    active = 0,
    ended = 1,
};

// How the application was asked to open: a server picked from the list gives none; a session never yields
// redirect itself.
enum class URLLaunchMode : std::int64_t {
    none = 0,
    imageViewer = 1,
    studyList = 2,
    seriesList = 3,
    redirect = 4,
    collaboration = 5,
    addServer = 6,
    removeServer = 7,
};

// The parameter under which a share path's token is kept.
inline constexpr const char* SessionCollaborationTokenKey = "collaborationtoken";

class Session : public base::Object {
public:
    using Ref = std::shared_ptr<Session>;

    // Plain initialisation is not supported: it raises.
    static Ref create();
    // initWithURL:
    static Ref createWithURL(const net::URL& url);

    SessionState sessionState() const { return _sessionState; }
    void setSessionState(SessionState state) { _sessionState = state; }
    const Server::Ref& server() const { return _server; }
    void setServer(Server::Ref server) { _server = std::move(server); }
    const std::optional<net::URL>& launchURL() const { return _launchURL; }
    void setLaunchURL(std::optional<net::URL> url) { _launchURL = std::move(url); }
    const std::optional<net::URL>& returnURL() const { return _returnURL; }
    void setReturnURL(std::optional<net::URL> url) { _returnURL = std::move(url); }
    const std::shared_ptr<net::URLCredential>& credentials() const { return _credentials; }
    void setCredentials(std::shared_ptr<net::URLCredential> credentials) { _credentials = std::move(credentials); }
    bool launchedFromCollaborationURL() const { return _launchedFromCollaborationURL; }
    void setLaunchedFromCollaborationURL(bool launched) { _launchedFromCollaborationURL = launched; }
    bool launchedFromURL() const { return _launchedFromURL; }
    void setLaunchedFromURL(bool launched) { _launchedFromURL = launched; }
    bool logoutWhenSessionEnds() const { return _logoutWhenSessionEnds; }
    void setLogoutWhenSessionEnds(bool logout) { _logoutWhenSessionEnds = logout; }
    bool authenticated() const { return _authenticated; }
    void setAuthenticated(bool authenticated) { _authenticated = authenticated; }
    bool allowSearch() const { return _allowSearch; }
    void setAllowSearch(bool allow) { _allowSearch = allow; }
    bool restrictedMode() const { return _restrictedMode; }
    void setRestrictedMode(bool restricted) { _restrictedMode = restricted; }
    std::uint64_t authenticationChallenges() const { return _authenticationChallenges; }
    void setAuthenticationChallenges(std::uint64_t challenges) { _authenticationChallenges = challenges; }
    const std::optional<base::Dictionary>& mutableURLParameters() const { return _mutableURLParameters; }
    void setMutableURLParameters(std::optional<base::Dictionary> parameters) {
        _mutableURLParameters = std::move(parameters);
    }

    // Read on each call from the launch URL and the collaboration flag.
    URLLaunchMode urlLaunchMode() const;
    // The parameters, for reading; none when the launch URL had no query.
    const std::optional<base::Dictionary>& URLParameters() const { return _mutableURLParameters; }

    std::string description() const override;

    // The share token of a path: everything after "/zentile/share/", when something follows it.
    static std::optional<std::string> shareTokenOfPath(const std::string& path);
    // The URL's path with its escapes decoded (as written when they do not decode).
    static std::string decodedPath(const net::URL& url);

private:
    Session() = default;
    void initWithURL(const net::URL& url);

    SessionState _sessionState = SessionState::active;
    Server::Ref _server;
    std::optional<net::URL> _launchURL;
    std::optional<net::URL> _returnURL;
    std::shared_ptr<net::URLCredential> _credentials;
    bool _launchedFromCollaborationURL = false;
    bool _launchedFromURL = true;
    bool _logoutWhenSessionEnds = true;
    bool _authenticated = false;
    bool _allowSearch = false;
    bool _restrictedMode = true;
    std::uint64_t _authenticationChallenges = 0;
    std::optional<base::Dictionary> _mutableURLParameters;
};

}  // namespace orvix
