#pragma once

#include "Users.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace refserver {

// The identity provider of the OAuth round trip, served by the reference server's own process on a second
// loopback address (127.0.0.2), so that clients see another host:
//
//   GET  /authorize?response_type=code&redirect_uri=URI&state=S  302 to /login?request=R on its own host
//   GET  /login?request=R                                          200, the sign-in form
//   POST /login (username, password, request)                      302 to URI?code=C&state=S, or back to the form
//   GET  /logout                                                   200
//
// Only return addresses of the scheme it was made with are honoured. A code is good for one redemption, for
// the state it was issued with, within 60 s. Thread-safe; runs its own HTTP server thread.
class IdentityProvider {
public:
    IdentityProvider(const Users& users, std::string returnScheme);
    ~IdentityProvider();

    // Binds the host on a free port and serves; answers the port, or -1.
    int start(const std::string& host = "127.0.0.2");
    void stop();

    // "http://127.0.0.2:PORT"
    std::string origin() const;
    std::string authorizeURL(const std::string& redirectURI, const std::string& state) const;
    const std::string& returnScheme() const { return _returnScheme; }
    // The user a code was issued to, when it was issued for this state and not yet redeemed.
    std::optional<std::string> redeem(const std::string& code, const std::string& state);
    // How often the sign-in form was asked for (tests check that a client did not go there).
    int loginPageRequests() const { return _loginPageRequests; }

private:
    struct PendingRequest {
        std::string redirectURI;
        std::string state;
    };
    struct Grant {
        std::string user;
        std::string state;
        std::chrono::steady_clock::time_point expires;
    };

    void handleAuthorize(const httplib::Request& req, httplib::Response& res);
    void handleLoginPage(const httplib::Request& req, httplib::Response& res);
    void handleLogin(const httplib::Request& req, httplib::Response& res);

    const Users& _users;
    const std::string _returnScheme;
    httplib::Server _http;
    std::mutex _runMutex; // start and stop
    std::thread _thread;
    std::string _host;
    int _port = -1;
    std::atomic<int> _loginPageRequests{0};

    mutable std::mutex _mutex;
    std::map<std::string, PendingRequest> _requests;
    std::map<std::string, Grant> _grants;
};

} // namespace refserver
