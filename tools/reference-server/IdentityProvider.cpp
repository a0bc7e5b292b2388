/*
 * Plays the sign-in side of an OAuth code flow over HTTP. The authorize step files the return
 * address and state under a random id, the login form carries that id back, and a successful login
 * replaces the pending request with a grant under a random code, which redeem later takes out.
 * HTTP handlers run on pool threads while other threads may call redeem, so _mutex guards both
 * maps. _runMutex separately keeps start and stop from overlapping.
 */
#include "IdentityProvider.h"
#include "Xml.h"

#include "Crypto.h"

namespace refserver {

namespace {

// Counted from the successful login on the steady clock, so changes to the system time do not
// affect it.
constexpr auto kCodeLifetime = std::chrono::seconds(60);

// Escapes byte by byte all but letters, digits and - _ . ~, so a value cannot break up the query
// it is put into: "a b&c" becomes "a%20b%26c". The unsigned char keeps std::isalnum and the table
// index in range.
std::string queryEscape(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

} // namespace

// Keeps a reference to users, which must therefore outlive this object.
IdentityProvider::IdentityProvider(const Users& users, std::string returnScheme)
    : _users(users), _returnScheme(std::move(returnScheme)) {
    _http.new_task_queue = [] { return new httplib::ThreadPool(4); };
    // An idle kept-alive connection occupies one of the four pool threads, so a short timeout
    // frees it soon.
    _http.set_keep_alive_timeout(1);
    _http.Get("/authorize", [this](const httplib::Request& req, httplib::Response& res) { handleAuthorize(req, res); });
    _http.Get("/login", [this](const httplib::Request& req, httplib::Response& res) { handleLoginPage(req, res); });
    _http.Post("/login", [this](const httplib::Request& req, httplib::Response& res) { handleLogin(req, res); });
    _http.Get("/logout", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>Signed out</body></html>", "text/html");
    });
}

// The thread must be joined before the members go: destroying a joinable std::thread ends the
// process.
IdentityProvider::~IdentityProvider() { stop(); }

int IdentityProvider::start(const std::string& host) {
    std::lock_guard lock(_runMutex);
    _host = host;
    // Binding happens before the thread starts, so the port is known and a failure can be reported
    // to the caller.
    _port = _http.bind_to_any_port(host);
    if (_port <= 0) {
        return -1;
    }
    _thread = std::thread([this] { _http.listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    for (int i = 0; i < 10000 && !_http.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return _port;
}

void IdentityProvider::stop() {
    std::lock_guard lock(_runMutex);
    // Not joinable before a start or after an earlier stop, which makes repeated calls harmless,
    // including the destructor's.
    if (_thread.joinable()) {
        _http.stop();
        _thread.join();
    }
}

std::string IdentityProvider::origin() const { return "http://" + _host + ":" + std::to_string(_port); }

std::string IdentityProvider::authorizeURL(const std::string& redirectURI, const std::string& state) const {
    return origin() + "/authorize?response_type=code&client_id=zentile&redirect_uri=" + queryEscape(redirectURI) +
           "&state=" + queryEscape(state);
}

std::optional<std::string> IdentityProvider::redeem(const std::string& code, const std::string& state) {
    std::lock_guard lock(_mutex);
    auto found = _grants.find(code);
    if (found == _grants.end()) {
        return std::nullopt;
    }
    Grant grant = found->second;
    // Erased before the checks, so a wrong state or a late attempt uses up the code too. The grant
    // is copied first because erasing invalidates the iterator.
    _grants.erase(found);
    if (grant.state != state || std::chrono::steady_clock::now() > grant.expires) {
        return std::nullopt;
    }
    return grant.user;
}

void IdentityProvider::handleAuthorize(const httplib::Request& req, httplib::Response& res) {
    const std::string redirectURI = req.get_param_value("redirect_uri");
    // rfind with position 0 matches only at the start, so the scheme appearing later in an address
    // does not count. The state must be present but may be empty.
    if (req.get_param_value("response_type") != "code" || redirectURI.rfind(_returnScheme + "://", 0) != 0 ||
        !req.has_param("state")) {
        res.status = 400;
        res.set_content("Unknown client or return address", "text/plain");
        return;
    }
    std::string id = randomHex(16);
    {
        std::lock_guard lock(_mutex);
        _requests[id] = {redirectURI, req.get_param_value("state")};
    }
    res.set_redirect("/login?request=" + id);
}

void IdentityProvider::handleLoginPage(const httplib::Request& req, httplib::Response& res) {
    // Failed logins are redirected here and so count as well.
    _loginPageRequests++;
    std::string request = req.get_param_value("request");
    std::string notice = req.has_param("error") ? "<p>Sign-in failed.</p>" : "";
    res.set_content("<html><body>" + notice +
                        "<form method=\"post\" action=\"/login\"><input name=\"username\"/>"
                        "<input name=\"password\" type=\"password\"/><input type=\"hidden\" name=\"request\" value=\"" +
                        xml::escape(request) + "\"/></form></body></html>",
                    "text/html");
}

void IdentityProvider::handleLogin(const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("request");
    std::optional<PendingRequest> pending;
    {
        std::lock_guard lock(_mutex);
        auto found = _requests.find(id);
        if (found != _requests.end()) {
            // Copied so that the lock is not held while the password is verified. The entry stays
            // in the map until a login succeeds, which lets the form be retried with the same id.
            pending = found->second;
        }
    }
    if (!pending) {
        res.status = 400;
        res.set_content("Unknown sign-in request", "text/plain");
        return;
    }
    auto user = _users.verify(req.get_param_value("username"), req.get_param_value("password"));
    if (!user) {
        res.set_redirect("/login?request=" + id + "&error=1");
        return;
    }
    std::string code = randomHex(16);
    {
        std::lock_guard lock(_mutex);
        _requests.erase(id);
        _grants[code] = {*user, pending->state, std::chrono::steady_clock::now() + kCodeLifetime};
    }
    // A return address that already has a query is extended with "&" instead of getting a second
    // "?".
    std::string separator = pending->redirectURI.find('?') == std::string::npos ? "?" : "&";
    res.set_redirect(pending->redirectURI + separator + "code=" + code + "&state=" + queryEscape(pending->state));
}

} // namespace refserver
