#pragma once

#include "CatalogueInterface.h"
#include "IdentityProvider.h"
#include "Reports.h"
#include "SearchConfigurationInterface.h"
#include "Settings.h"
#include "SignIns.h"
#include "Users.h"

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace refserver {

// The application's HTTP interface outside the rendering session (see README.md): server information, the
// authentication check, form login and logout with a "JSESSIONID" cookie, the OAuth round trip with the
// identity provider on 127.0.0.2, the demonstration server list and the study catalogue (CatalogueInterface).
// /_control/application changes what it answers while it runs.
//
// Thread-safe: every route runs on a pool thread; the settings it answers from sit under one mutex.
class ApplicationInterface {
public:
    ApplicationInterface(const Settings& settings, const Users& users);

    void install(httplib::Server& http);
    // The identity provider listens from here on; false when it cannot bind.
    bool start();
    void stop();

    // The user whose signed-in cookie the request carries (the rendering session accepts it like Basic).
    std::optional<std::string> signedInUser(const httplib::Request& req) const { return _signIns.userOf(req); }
    // The user a "JSESSIONID" value is signed in as.
    std::optional<std::string> signedInUserOfCookie(const std::string& value) const { return _signIns.user(value); }
    // The protocol version the plug-ins state now (the viewer shapes a new session's state after it).
    std::string protocol() const;
    // The document route also answers a request whose "DataAccessToken" parameter passes this check.
    void setDataAccessTokenCheck(std::function<bool(const std::string&)> check);
    // The configuration routes admit the participants the server names to what is theirs.
    void setParticipants(SearchConfigurationInterface::Participants participants);
    AudioVideoCollaborations& audioVideo() { return _searchConfiguration->audioVideo(); }

private:
    // What the routes answer; Settings gives the start, /_control/application the changes.
    struct Answers {
        std::string plugins;
        std::string protocol;
        std::string release;
        std::string revision;
        bool oauth = false;
        std::optional<std::string> aboutBody;   // replaces the about document
        std::string aboutType = "application/json";
        std::optional<std::string> demoBody;    // replaces the demonstration list
        std::map<std::string, int> failures;    // route -> status
    };

    // Answers the route's scripted failure, if it has one.
    bool failed(const std::string& route, httplib::Response& res);
    std::string origin(const httplib::Request& req) const;

    void handleAbout(const httplib::Request& req, httplib::Response& res);
    void handleAuthCheck(const httplib::Request& req, httplib::Response& res);
    void handleLogin(const httplib::Request& req, httplib::Response& res);
    void handleLogout(const httplib::Request& req, httplib::Response& res);
    void handleOAuthCallback(const httplib::Request& req, httplib::Response& res);
    void handleDemoServers(const httplib::Request& req, httplib::Response& res);
    void handleControl(const httplib::Request& req, httplib::Response& res);
    void handleControlRead(const httplib::Request& req, httplib::Response& res);

    const Users& _users;
    SignIns _signIns;
    IdentityProvider _identityProvider;

    mutable std::mutex _mutex;
    Answers _answers;
    std::map<std::string, std::string> _oauthStates; // state -> the cookie value it was issued to
    std::unique_ptr<CatalogueInterface> _catalogue;
    std::unique_ptr<SearchConfigurationInterface> _searchConfiguration;
    std::unique_ptr<ReportsInterface> _reports;
};

} // namespace refserver
