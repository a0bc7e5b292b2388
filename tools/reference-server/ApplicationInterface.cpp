/*
 * Answers the server's information, sign-in, demonstration and control requests, and hands the
 * catalogue, search configuration and report routes to three helper objects that the constructor
 * builds. Handlers with a scripted failure ask failed() first, then read _answers under _mutex, so
 * a change posted to the control route shows in the next answer. _mutex is not recursive: code
 * that holds it must not call failed() or protocol(), nor reach the helpers' callbacks that read
 * the protocol. In the OAuth round trip, handleAuthCheck records which cookie a state belongs to
 * and handleOAuthCallback uses that record up before it signs the user in.
 */
#include "ApplicationInterface.h"
#include "Xml.h"

#include "Crypto.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace refserver {

namespace {

// The names that handlers pass to failed(). handleControl accepts "fail.NAME" for these names
// only, so a handler that gets a new name needs it added here before its failure can be scripted
// at run time.
const char* kRoutes[] = {"about", "authcheck", "login", "logout", "oauth", "demo"};

// Returns the text as a quoted JSON string. Bytes from 0x80 up pass through unchanged, so UTF-8
// text stays UTF-8.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, fall
    // under the 0x20 test below and be escaped as control characters.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// Gives an empty string when the file cannot be opened, the same result as for an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool isKnownRoute(const std::string& route) {
    for (const char* known : kRoutes) {
        if (route == known) return true;
    }
    return false;
}

void answer(httplib::Response& res, int status, const std::string& text, const char* type = "text/plain") {
    res.status = status;
    res.set_content(text, type);
}

} // namespace

// The callbacks given to the helpers capture this object, so it has to outlive every request they
// serve. The users are held by reference and must outlive it too.
ApplicationInterface::ApplicationInterface(const Settings& settings, const Users& users)
    : _users(users), _identityProvider(users, settings.oauthScheme) {
    _answers.plugins = settings.plugins;
    _answers.protocol = settings.protocol;
    _answers.release = settings.release;
    _answers.revision = settings.revision;
    _answers.oauth = settings.oauth;
    if (!settings.demoServersFile.empty()) {
        // The body counts as set even when the file yields nothing; handleDemoServers then answers
        // an empty document instead of its built-in list.
        _answers.demoBody = readFile(settings.demoServersFile);
    }
    for (const auto& [route, status] : settings.failures) {
        _answers.failures[route] = status;
    }
    // The protocol is passed as a callback rather than a value, so the catalogue sees what the
    // control route sets later.
    _catalogue = std::make_unique<CatalogueInterface>(
        [this](const httplib::Request& req) { return _signIns.userOf(req).has_value(); },
        [this] {
            std::lock_guard lock(_mutex);
            return _answers.protocol;
        });
    _searchConfiguration = std::make_unique<SearchConfigurationInterface>(
        [this](const httplib::Request& req) { return _signIns.userOf(req); },
        [this] {
            std::lock_guard lock(_mutex);
            return _answers.protocol;
        });
    _reports = std::make_unique<ReportsInterface>(
        [this](const httplib::Request& req) { return _signIns.userOf(req).has_value(); });
    // Links the two helpers: the catalogue asks for the reports saved for a study at the moment it
    // needs them. It is set here because _reports is made after _catalogue.
    _catalogue->setPostedReports(
        [this](const std::string& studyInstanceUID) { return _reports->savedReports(studyInstanceUID); });
}

// A result of zero or less from the identity provider means that it is not listening.
bool ApplicationInterface::start() { return _identityProvider.start() > 0; }

void ApplicationInterface::stop() { _identityProvider.stop(); }

// Returns a copy made under the lock, since the control route may replace the string at any time.
std::string ApplicationInterface::protocol() const {
    std::lock_guard lock(_mutex);
    return _answers.protocol;
}

void ApplicationInterface::install(httplib::Server& http) {
    // Wraps a member function as the plain callable that httplib expects. The copy it makes holds
    // this object's address, so the object must live as long as the server handles requests.
    auto bind = [this](void (ApplicationInterface::*handler)(const httplib::Request&, httplib::Response&)) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) { (this->*handler)(req, res); };
    };
    http.Get("/zentile/server/about", bind(&ApplicationInterface::handleAbout));
    http.Get("/zentile/server/authcheck", bind(&ApplicationInterface::handleAuthCheck));
    http.Get("/zentile/oauth/callback", bind(&ApplicationInterface::handleOAuthCallback));
    http.Post("/login", bind(&ApplicationInterface::handleLogin));
    // handleLogin redirects here with "error" after a wrong name or password; the mere presence of
    // the parameter shows the notice, whatever its value.
    http.Get("/login.jsp", [](const httplib::Request& req, httplib::Response& res) {
        std::string notice = req.has_param("error") ? "<p>Login incorrect.</p>" : "";
        res.set_content("<html><body>" + notice +
                            "<form method=\"post\" action=\"/login\"><input name=\"j_username\"/>"
                            "<input name=\"j_password\" type=\"password\"/></form></body></html>",
                        "text/html");
    });
    http.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(_signIns.userOf(req) ? "<html><body>Signed in</body></html>"
                                             : "<html><body>Welcome</body></html>",
                        "text/html");
    });
    http.Get("/logout", bind(&ApplicationInterface::handleLogout));
    http.Get("/demo/servers.xml", bind(&ApplicationInterface::handleDemoServers));
    http.Post("/_control/application", bind(&ApplicationInterface::handleControl));
    http.Get("/_control/application", bind(&ApplicationInterface::handleControlRead));
    _catalogue->install(http);
    _searchConfiguration->install(http);
    _reports->install(http);
}

// Returns true once it has written the failure, and the handler must then return without touching
// the response. With "login" set to 503, handleLogin answers 503 before it looks at the password.
bool ApplicationInterface::failed(const std::string& route, httplib::Response& res) {
    // Zero stands for "no failure scripted". The status is copied out so that the lock is released
    // before the answer is written.
    int status = 0;
    {
        std::lock_guard lock(_mutex);
        auto found = _answers.failures.find(route);
        if (found != _answers.failures.end()) status = found->second;
    }
    if (status == 0) {
        return false;
    }
    answer(res, status, "Scripted failure (" + std::to_string(status) + ")");
    return true;
}

// Gives the address under which the client reached the server, so that links built from it work
// for that client. It takes no lock, which lets handleDemoServers call it while holding _mutex.
std::string ApplicationInterface::origin(const httplib::Request& req) const {
    static const std::regex kHost(R"([A-Za-z0-9.-]+(:[0-9]{1,5})?|\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?)");
    std::string host = req.get_header_value("Host");
    // The whole header has to look like a host name or a bracketed IPv6 address with an optional
    // port, as in "localhost:8080" or "[::1]:8080". Anything else, or no header, falls back to the
    // address and port the connection arrived on.
    if (host.empty() || !std::regex_match(host, kHost)) {
        host = req.local_addr + ":" + std::to_string(req.local_port);
    }
    return "http://" + host;
}

void ApplicationInterface::handleAbout(const httplib::Request&, httplib::Response& res) {
    if (failed("about", res)) {
        return;
    }
    // Taken only after failed() has returned, because failed() locks the same mutex.
    std::lock_guard lock(_mutex);
    // A document set through the control route is sent as it stands, with aboutType as its content
    // type; the settings below are then not consulted.
    if (_answers.aboutBody) {
        res.set_content(*_answers.aboutBody, _answers.aboutType);
        return;
    }
    std::string plugins;
    std::stringstream names(_answers.plugins);
    std::string name;
    while (std::getline(names, name, ',')) {
        // Empty names are dropped, so "a,,b" lists just a and b. The comma is added only once an
        // entry exists, which keeps the JSON free of a leading one.
        if (name.empty()) continue;
        if (!plugins.empty()) plugins += ",";
        plugins += jsonString(name) + ":{\"protocol\":" + jsonString(_answers.protocol) +
                   ",\"version\":" + jsonString(_answers.release) + "}";
    }
    res.set_content("{\"plugins\":{" + plugins + "},\"release\":" + jsonString(_answers.release) +
                        ",\"revision\":" + jsonString(_answers.revision) + "}",
                    _answers.aboutType);
}

// Tells a signed-in client so, and sends the others to sign in: to the login form, or to the
// identity provider when OAuth is on.
void ApplicationInterface::handleAuthCheck(const httplib::Request& req, httplib::Response& res) {
    if (failed("authcheck", res)) {
        return;
    }
    if (_signIns.userOf(req)) {
        res.set_content("authenticated", "text/plain");
        return;
    }
    bool oauth;
    {
        std::lock_guard lock(_mutex);
        oauth = _answers.oauth;
    }
    if (!oauth) {
        res.set_redirect("/login.jsp");
        return;
    }
    // The state ties the identity provider's answer to this client's cookie.
    auto cookie = SignIns::cookie(req);
    // A cookie that _signIns already knows is kept, so several checks from one client each get a
    // state bound to the same cookie. A missing or unknown one is replaced by a newly opened
    // entry.
    if (!cookie || !_signIns.exists(*cookie)) {
        cookie = _signIns.open();
        res.set_header("Set-Cookie", SignIns::setCookieField(*cookie));
    }
    std::string state = randomHex(16);
    {
        std::lock_guard lock(_mutex);
        _oauthStates[state] = *cookie;
    }
    std::string callback = origin(req);
    callback.replace(0, callback.find(':'), _identityProvider.returnScheme());
    res.set_redirect(_identityProvider.authorizeURL(callback + "/zentile/oauth/callback", state));
}

// Finishes the round trip begun in handleAuthCheck: finds the cookie bound to the state, redeems
// the code and signs the user in.
void ApplicationInterface::handleOAuthCallback(const httplib::Request& req, httplib::Response& res) {
    if (failed("oauth", res)) {
        return;
    }
    const std::string state = req.get_param_value("state");
    std::optional<std::string> boundCookie;
    {
        std::lock_guard lock(_mutex);
        auto found = _oauthStates.find(state);
        if (found != _oauthStates.end()) {
            boundCookie = found->second;
            // A state works once. It is removed before the code is redeemed, so a failed attempt
            // uses it up as well and the client must start again at the authentication check.
            _oauthStates.erase(found);
        }
    }
    // An unknown state skips the identity provider and ends in the 401 below. The call is made
    // without holding _mutex.
    auto user = boundCookie ? _identityProvider.redeem(req.get_param_value("code"), state) : std::nullopt;
    // Only the client that was sent away may come back with the code.
    if (!user || SignIns::cookie(req) != boundCookie) {
        answer(res, 401, "Sign-in failed");
        return;
    }
    if (boundCookie) _searchConfiguration->audioVideo().signInEnded(sha256(*boundCookie));
    res.set_header("Set-Cookie", SignIns::setCookieField(_signIns.signIn(*user, boundCookie)));
    res.set_content("<html><body>Signed in</body></html>", "text/html");
}

void ApplicationInterface::handleLogin(const httplib::Request& req, httplib::Response& res) {
    if (failed("login", res)) {
        return;
    }
    // Wrong credentials return before anything is changed, so an earlier sign-in of this client
    // stays as it was.
    auto user = _users.verify(req.get_param_value("j_username"), req.get_param_value("j_password"));
    if (!user) {
        res.set_redirect("/login.jsp?error=1");
        return;
    }
    // The sign-in this one replaces ends, and the calls it made that no session names with it.
    if (auto previous = SignIns::cookie(req)) _searchConfiguration->audioVideo().signInEnded(sha256(*previous));
    res.set_header("Set-Cookie", SignIns::setCookieField(_signIns.signIn(*user, SignIns::cookie(req))));
    res.set_redirect("/");
}

void ApplicationInterface::handleLogout(const httplib::Request& req, httplib::Response& res) {
    if (failed("logout", res)) {
        return;
    }
    // A request without a cookie skips this step but still gets the emptied cookie and the
    // redirect.
    if (auto cookie = SignIns::cookie(req)) {
        _signIns.end(*cookie);
        _searchConfiguration->audioVideo().signInEnded(sha256(*cookie));
    }
    res.set_header("Set-Cookie", SignIns::setCookieField(""));
    bool oauth;
    {
        std::lock_guard lock(_mutex);
        oauth = _answers.oauth;
    }
    // With OAuth on, the client is sent on to the identity provider's own logout; otherwise it
    // returns to the login form.
    res.set_redirect(oauth ? _identityProvider.origin() + "/logout" : "/login.jsp");
}

void ApplicationInterface::handleDemoServers(const httplib::Request& req, httplib::Response& res) {
    if (failed("demo", res)) {
        return;
    }
    std::lock_guard lock(_mutex);
    if (_answers.demoBody) {
        res.set_content(*_answers.demoBody, "text/xml");
        return;
    }
    std::string self = origin(req).substr(std::char_traits<char>::length("http://"));
    res.set_content("<servers><server name=\"Reference server\" address=\"" + xml::escape(self) +
                        "\" secureConnection=\"false\"/><server name=\"Secure demonstration\" "
                        "address=\"demo.invalid:8443\" secureConnection=\"true\"/></servers>",
                    "text/xml");
}

// Applies each parameter in turn under one lock, so other requests see none of the changes until
// it is done. A rejected parameter ends the loop with 400, while those handled before it keep
// their new values. No scripted failure applies here, so a failure can always be cleared again.
void ApplicationInterface::handleControl(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    for (const auto& [key, value] : req.params) {
        if (key == "plugins") {
            _answers.plugins = value;
        } else if (key == "protocol") {
            _answers.protocol = value;
        } else if (key == "release") {
            _answers.release = value;
        } else if (key == "revision") {
            _answers.revision = value;
        } else if (key == "oauth") {
            _answers.oauth = value == "true";
        } else if (key == "aboutType") {
            _answers.aboutType = value;
        } else if (key == "about") {
            // "body": the request's body is the document; "default": the one made from the settings.
            _answers.aboutBody = value == "body" ? std::optional<std::string>(req.body) : std::nullopt;
        } else if (key == "demo") {
            _answers.demoBody = value == "body" ? std::optional<std::string>(req.body) : std::nullopt;
        } else if (key.rfind("fail.", 0) == 0 && isKnownRoute(key.substr(5))) {
            int status = 0;
            try {
                status = std::stoi(value);
            } catch (const std::exception&) {
                // Text that is not a number, or one too large for an int, becomes -1 and so fails
                // the range check below.
                status = -1;
            }
            if (status != 0 && (status < 100 || status > 599)) {
                answer(res, 400, "A failure status runs from 100 to 599 (0 clears it)");
                return;
            }
            // Zero removes the entry, so "fail.login=0" brings the normal login back, while
            // "fail.login=503" stores 503 for it.
            if (status == 0) {
                _answers.failures.erase(key.substr(5));
            } else {
                _answers.failures[key.substr(5)] = status;
            }
        } else {
            answer(res, 400, "Unknown setting " + key);
            return;
        }
    }
    answer(res, 200, "ok");
}

// Reports the sign-in mode, the identity provider's address and two running counts, so a client
// can observe the effect of its requests.
void ApplicationInterface::handleControlRead(const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(_mutex);
    res.set_content("<application oauth=\"" + std::string(_answers.oauth ? "true" : "false") +
                        "\" identityProvider=\"" + xml::escape(_identityProvider.origin()) + "\" signedIn=\"" +
                        std::to_string(_signIns.signedInCount()) + "\" identityProviderLoginPages=\"" +
                        std::to_string(_identityProvider.loginPageRequests()) + "\"/>",
                    "text/xml");
}

void ApplicationInterface::setDataAccessTokenCheck(std::function<bool(const std::string&)> check) {
    _catalogue->setDataAccessTokenCheck(std::move(check));
}

void ApplicationInterface::setParticipants(SearchConfigurationInterface::Participants participants) {
    _searchConfiguration->setParticipants(std::move(participants));
}

} // namespace refserver
