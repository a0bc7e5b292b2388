/*
 * Serves the application's HTTP interface for sessions, connections and shares on a loopback port.
 * A client posts to the application address, passes any scripted delays, redirects or failures,
 * and gets the address of a new session connection, which it confirms. It then posts command
 * batches and reads the results as a long multipart answer fed from its connection's outbox. A
 * share leads others into the same session: its password is resolved to a short-lived ticket, and
 * the ticket is traded for a connection of one's own. Sessions, shares, tickets and batch records
 * change under _mutex; guest cookies have _guestsMutex, taken second where both are held. Delays
 * and rendering run after _mutex is released, so one slow client does not hold up the rest.
 */
#include "Server.h"
#include "VideoService.h"
#include "Xml.h"

#include "Crypto.h"
#include "SignIns.h"
#include "StateTree.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>
#include <utility>

namespace refserver {

namespace {

// Addresses may sit below a path prefix (an installation at http://host/a/b/zentile/...).
const std::string kPrefix = R"(((?:/[A-Za-z0-9._~-]+)*?))";
// How many ended connections are remembered for a repeated DELETE.
constexpr std::size_t kRememberedDeletes = 1024;
// Application name, session key and connection number. Behind kPrefix, which is group 1, they
// become groups 2, 3 and 4 of a route's match, and findConnection reads them by those indexes. A
// new group in either pattern shifts them all.
const std::string kSessionTail = R"(/([A-Za-z0-9_-]+)/([0-9a-f]{32})/([0-9]+))";
// The cookie of a guest who joined a share without a sign-in of its own.
constexpr const char* kGuestCookie = "ZTGUEST";
// Group 2 of a share route, since kPrefix takes group 1. Only the characters and the length of a
// GUID's text are checked; an id of the wrong shape simply finds no share.
const std::string kShareId = R"(([0-9a-f-]{36}))";
// Matched against the whole name. The characters are those kSessionTail accepts, so an address
// built from an accepted name finds its route again.
const std::regex kApplicationName("[A-Za-z0-9_-]{1,64}");
// Searched for inside a full address, so host and prefix may be anything. Without the prefix
// group, application, key and number are groups 1, 2 and 3 here, not 2 to 4. The tail makes the
// number end at a slash, a query, a fragment or the end of the text.
const std::regex kConnectionUrl(R"(/zentile/app)" + kSessionTail + "(?:[/?#]|$)");

// Upper bound of the scripted delays. A delay sleeps on a pool thread, so it also bounds how long
// one request can keep that thread from others.
constexpr int kMaximumDelayMs = 60000;
// Counted from the moment handleResolveShare issues a ticket; handleJoinShare refuses it
// afterwards.
constexpr auto kTicketLifetime = std::chrono::seconds(60);

// The HTTP library ends a connection that idles between requests only when its keep-alive time has passed, so a
// client that keeps its connections open would hold the stop for that long: the connections accepted on the port
// are shut down instead, which ends each of them at once.
void shutDownConnectionsAcceptedOn(int port) {
    // On Linux this directory has one entry for each open descriptor of the process, named by its
    // number. Where it cannot be opened nothing is shut down, and the connections end by their
    // keep-alive time instead.
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors) return;
    while (const dirent* entry = ::readdir(descriptors)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Passes over "." and "..", which are not numbers, and the descriptor that this very
        // listing uses.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(descriptors)) continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        // Files and pipes fail getsockname, and sockets bound to another local port belong to
        // something else. The port arrives in network byte order, hence ntohs before comparing.
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port) {
            continue;
        }
        // The sockets are shut down but not closed: the HTTP library still owns the descriptors,
        // and closing one here could let its number be reused while the library is still working
        // with it.
        sockaddr_in peer{};
        length = sizeof peer;
        // The listening socket has no peer.
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
        ::shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    ::closedir(descriptors);
}

} // namespace

// Works byte by byte and keeps only letters, digits and "-_.~", so a space becomes %20 and the two
// UTF-8 bytes C3 A9 become %C3%A9. The loop variable is unsigned because isalnum and the shift by
// 4 would go wrong on negative chars.
std::string percentEncode(const std::string& text) {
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

namespace {

// Reads a number leniently: a missing, non-numeric or int-overflowing value gives the fallback,
// while a number out of range is moved to the nearest bound. With bounds 0 and 60000, "90000"
// gives 60000 and "-5" gives 0. Text after leading digits is ignored, as std::stoi does.
int intParam(const httplib::Request& req, const char* name, int minimum, int maximum, int fallback) {
    if (!req.has_param(name)) {
        return fallback;
    }
    try {
        int value = std::stoi(req.get_param_value(name));
        return std::clamp(value, minimum, maximum);
    } catch (const std::exception&) {
        return fallback;
    }
}

// The parameters scriptFromRequest reads. A key missing here would not by itself make a request
// count as scripted, so both places must be extended together.
const char* kScriptKeys[] = {"redirects", "fail", "failBody", "delayMs", "location", "confirmFail", "confirmFailBody",
                             "confirmDelayMs", "redirectStatus", "redirectHost", "locationPadding", "deleteDelayMs"};

// Presence counts, not the value: "redirects=0" already makes the request bring its own script,
// which keeps handleApplicationAddress from taking one off the queue.
bool hasScript(const httplib::Request& req) {
    for (const char* key : kScriptKeys) {
        if (req.has_param(key)) return true;
    }
    return false;
}

} // namespace

// Builds a script from the request's parameters alone. Zero and empty text mean that a step is not
// scripted, and a "location" other than the three words leaves the script's default in place.
AcquisitionScript scriptFromRequest(const httplib::Request& req) {
    AcquisitionScript script;
    script.redirects = intParam(req, "redirects", 0, 100, 0);
    script.failStatus = intParam(req, "fail", 0, 599, 0);
    script.failBody = req.get_param_value("failBody");
    script.delayMs = intParam(req, "delayMs", 0, kMaximumDelayMs, 0);
    std::string location = req.get_param_value("location");
    if (location == "header") script.locationIn = AcquisitionScript::LocationIn::Header;
    if (location == "body") script.locationIn = AcquisitionScript::LocationIn::Body;
    if (location == "none") script.locationIn = AcquisitionScript::LocationIn::Nowhere;
    script.confirmFailStatus = intParam(req, "confirmFail", 0, 599, 0);
    script.confirmFailBody = req.get_param_value("confirmFailBody");
    script.confirmDelayMs = intParam(req, "confirmDelayMs", 0, kMaximumDelayMs, 0);
    script.redirectStatus = intParam(req, "redirectStatus", 0, 399, 0);
    script.redirectHost = req.get_param_value("redirectHost");
    // At most 1048576, that is 2 to the power of 20.
    script.locationPadding = intParam(req, "locationPadding", 0, 1 << 20, 0);
    script.deleteDelayMs = intParam(req, "deleteDelayMs", 0, kMaximumDelayMs, 0);
    return script;
}

// The reverse of scriptFromRequest, for carrying a script along in an address. Each entry starts
// with "&", so the result must follow a query that already has a parameter. Unset steps are left
// out: two redirects and a delay of 50 give "&redirects=2&delayMs=50".
std::string scriptQuery(const AcquisitionScript& script) {
    std::string query;
    auto add = [&](const char* key, const std::string& value) {
        query += "&";
        query += key;
        query += "=";
        query += percentEncode(value);
    };
    if (script.redirects) add("redirects", std::to_string(script.redirects));
    if (script.failStatus) add("fail", std::to_string(script.failStatus));
    if (!script.failBody.empty()) add("failBody", script.failBody);
    if (script.delayMs) add("delayMs", std::to_string(script.delayMs));
    switch (script.locationIn) {
    case AcquisitionScript::LocationIn::Header: add("location", "header"); break;
    case AcquisitionScript::LocationIn::Body: add("location", "body"); break;
    case AcquisitionScript::LocationIn::Nowhere: add("location", "none"); break;
    // Nothing is written, because scriptFromRequest knows no word for this choice.
    case AcquisitionScript::LocationIn::HeaderAndBody: break;
    }
    if (script.confirmFailStatus) add("confirmFail", std::to_string(script.confirmFailStatus));
    if (!script.confirmFailBody.empty()) add("confirmFailBody", script.confirmFailBody);
    if (script.confirmDelayMs) add("confirmDelayMs", std::to_string(script.confirmDelayMs));
    if (script.redirectStatus) add("redirectStatus", std::to_string(script.redirectStatus));
    if (script.deleteDelayMs) add("deleteDelayMs", std::to_string(script.deleteDelayMs));
    return query;
}

// Tells the client an address in the header, in the XML body, in both or in neither. The status is
// 200 and the body is XML in all four cases, so a client that finds no address has to notice that
// from the content.
void answerLocation(httplib::Response& res, const std::string& location, AcquisitionScript::LocationIn where) {
    using LocationIn = AcquisitionScript::LocationIn;
    res.status = 200;
    if (where == LocationIn::HeaderAndBody || where == LocationIn::Header) {
        res.set_header("Location", location);
    }
    // The address is escaped because its query may hold "&", which would otherwise break the XML.
    if (where == LocationIn::HeaderAndBody || where == LocationIn::Body) {
        res.set_content("<response><location>" + xml::escape(location) + "</location></response>", "text/xml");
    } else if (where == LocationIn::Header) {
        res.set_content("<response/>", "text/xml");
    } else {
        res.set_content("<response><status>ok</status></response>", "text/xml");
    }
}

namespace {

void answerError(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain");
}

// Blocks the calling thread, so call it without holding _mutex; otherwise all the other requests
// that need the lock would wait as well.
void pause(int milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

// A route's name for the request log: never the path itself, which carries session keys and share ids.
std::string routeName(const std::string& path) {
    // The order matters from here on, since these are substring tests and the shorter texts are
    // contained in the longer ones. If "/zentile/app/" were tested first, a command channel would
    // be logged as "session-address". Control paths are returned whole.
    if (path.rfind("/_control/", 0) == 0) return path;
    if (path.find("/zentile/app/in/") != std::string::npos) return "command-channel";
    if (path.find("/zentile/app/out/") != std::string::npos) return "response-channel";
    if (path.find("/zentile/app/") != std::string::npos) return "session-address";
    if (path.find("/zentile/app") != std::string::npos) return "application-address";
    if (path == "/launch") return "launch";
    if (path.find("/zentile/orvix/share/") != std::string::npos) return "share-link";
    if (path.find("/zentile/share/resolveUrl/") != std::string::npos) return "share-resolution";
    if (path.find("/zentile/share/join/") != std::string::npos) return "share-join";
    if (path.find("/zentile/share") != std::string::npos) return "share";
    return "other";
}

} // namespace

// Writes the number's four bytes lowest first as the leading group of a GUID-shaped text:
// connection 1 gives "01000000-0000-0000-0000-000000000000" and 258, which is 0x102, starts with
// "02010000".
std::string sessionIdForConnection(int number) {
    uint32_t value = static_cast<uint32_t>(number);
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return toHex(bytes) + "-0000-0000-0000-000000000000";
}

// Sets up the HTTP library, then the application interface with its callbacks into this object,
// and the routes last, because installRoutes also installs those of _application. The callbacks
// capture this, so the server must stay at its address.
Server::Server(Settings settings, Users users, xml::Doc initialState)
    : _settings(std::move(settings)), _users(std::move(users)), _initialState(std::move(initialState)) {
    // Shared by the sessions unless the settings ask for one boundary per session. The leading
    // dashes are part of the stored text, and handleResponseChannel takes them off for the header.
    _boundary = _settings.boundary.empty() ? "--ZentileStream-" + randomHex(12) : _settings.boundary;
    int threads = _settings.threads;
    // A connection occupies a pool thread while it is served, and an open response channel does so
    // for as long as it streams. The thread count must therefore exceed the number of channels
    // expected at once, or commands find no thread.
    _http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    _http.set_keep_alive_max_count(1000);
    // One second, so that an idle kept-alive connection soon gives its pool thread back.
    _http.set_keep_alive_timeout(1);
    // Small answers on a kept-alive connection would otherwise wait for the client's delayed acknowledgement.
    _http.set_tcp_nodelay(true);
    // 64 MiB, or 67108864 bytes, for a request's body.
    _http.set_payload_max_length(64u << 20);
    _http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Clients treat an answer without a body as no answer at all; every failure says what it is.
        if (res.body.empty()) {
            res.set_content(res.status == 404 ? "Not found" : "Request failed (" + std::to_string(res.status) + ")",
                            "text/plain");
        }
    });
    // The client learns only that the request failed; the exception's own text is not passed on.
    _http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        answerError(res, 500, "Internal server error");
    });
    if (_settings.verbose) {
        _http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "reference-server: %s %s %d\n", req.method.c_str(), routeName(req.path).c_str(),
                         res.status);
        });
    }
    _application = std::make_unique<ApplicationInterface>(_settings, _users);
    _application->setDataAccessTokenCheck([this](const std::string& token) { return isRunningSessionDataAccessToken(token); });
    // The three functions stand in the order of the struct's fields: of,
    // adoptAudioVideoCollaboration, connectedTo. The last one takes _mutex itself and skips keys
    // whose session has ended.
    _application->setParticipants(SearchConfigurationInterface::Participants{
        [this](const httplib::Request& req) { return participantOf(req); },
        [this](const std::string& session, const std::function<bool(const std::string&)>& known,
               const std::function<std::string()>& make) { return adoptAudioVideoCollaboration(session, known, make); },
        [this](const std::string& user, const std::set<std::string>& sessions) {
            std::lock_guard lock(_mutex);
            for (const auto& key : sessions)
                if (const Session* session = findSession(key))
                    for (const auto& [number, connection] : session->connections)
                        if (connection->user == user) return true;
            return false;
        }});
    installRoutes();
}

// Returns the port in use, or a value that is not positive on failure. Port 0 in the settings lets
// the system choose one. It must run before serve, which listens on the socket bound here.
int Server::bind() {
    if (_settings.port == 0) {
        _port = _http.bind_to_any_port("127.0.0.1");
    } else {
        _port = _http.bind_to_port("127.0.0.1", _settings.port) ? _settings.port : -1;
    }
    // Tried only once the main port is bound. A failure of the identity provider makes the whole
    // bind fail only when the settings ask for OAuth; otherwise the message is printed and the
    // server goes on without it.
    if (_port > 0 && !_application->start()) {
        std::fprintf(stderr, "reference-server: the identity provider cannot listen on 127.0.0.2\n");
        if (_settings.oauth) return -1;
    }
    return _port;
}

// Blocks until the listener ends. The viewer clock runs beside it on its own thread and is joined
// before returning, so that no thread outlives this call.
void Server::serve() {
    if (_settings.viewer) {
        _viewerClock = std::thread([this] { runViewerClock(); });
    }
    // A stop that came before this point must not be followed by listening.
    if (!_stopping) {
        _http.listen_after_bind();
    }
    if (_viewerClock.joinable()) {
        {
            // The listener can also return without stop having been called. The flag is therefore
            // set here too, and the clock is woken before the join, which would otherwise wait for
            // a thread that was never told to end.
            std::lock_guard lock(_mutex);
            _stopping = true;
            _viewerStepsChanged.notify_all();
        }
        _viewerClock.join();
    }
}

// The order counts: the flag comes first, then the outboxes that response channels wait in are
// closed and other waiters woken, and only then is the listener stopped and its remaining
// connections shut down. Pool threads still blocked in an outbox would hold up the end of serve.
void Server::stop() {
    _stopping = true;
    {
        std::lock_guard lock(_mutex);
        for (auto& [key, session] : _sessions) {
            for (auto& [number, connection] : session.connections) {
                connection->outbox->close();
            }
        }
        _batchRecorded.notify_all();
        _viewerStepsChanged.notify_all();
    }
    _http.stop();
    if (_port > 0) shutDownConnectionsAcceptedOn(_port);
    _application->stop();
}

// Ties paths to handlers. The client-facing patterns start with kPrefix as group 1, so handlers
// find their own parts from group 2 on; "/launch" and the control paths are fixed and have no
// groups.
void Server::installRoutes() {
    auto bindHandler = [this](void (Server::*handler)(const httplib::Request&, httplib::Response&)) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) { (this->*handler)(req, res); };
    };
    // More specific routes first: httplib takes the first pattern that matches.
    _http.Post(kPrefix + "/zentile/app/in" + kSessionTail, bindHandler(&Server::handleCommands));
    _http.Post(kPrefix + "/zentile/app/out" + kSessionTail, bindHandler(&Server::handleResponseChannel));
    _http.Post(kPrefix + "/zentile/app" + kSessionTail, bindHandler(&Server::handleConfirmation));
    _http.Delete(kPrefix + "/zentile/app" + kSessionTail, bindHandler(&Server::handleDisconnect));
    _http.Post(kPrefix + "/zentile/app", bindHandler(&Server::handleApplicationAddress));
    // A client that followed a 301, 302 or 303 comes back with a GET.
    _http.Get(kPrefix + "/zentile/app" + kSessionTail, bindHandler(&Server::handleConfirmation));
    _http.Get(kPrefix + "/zentile/app", bindHandler(&Server::handleApplicationAddress));

    _http.Post(kPrefix + "/zentile/share/resolveUrl/" + kShareId, bindHandler(&Server::handleResolveShare));
    _http.Post(kPrefix + "/zentile/share/join/" + kShareId, bindHandler(&Server::handleJoinShare));
    _http.Post(kPrefix + "/zentile/share", bindHandler(&Server::handleCreateShare));
    // Both forms of a share link go to one handler. This one has no match groups, so the handler
    // cannot count on a share id being in the path.
    _http.Get("/launch", bindHandler(&Server::handleShareLaunch));
    _http.Get(kPrefix + "/zentile/orvix/share/" + kShareId, bindHandler(&Server::handleShareLaunch));
    _http.Delete(kPrefix + "/zentile/share/" + kShareId, bindHandler(&Server::handleDeleteShare));

    _http.Get("/_control/sessions", bindHandler(&Server::handleControlSessions));
    _http.Get("/_control/batches", bindHandler(&Server::handleControlBatches));
    _http.Get("/_control/state", bindHandler(&Server::handleControlState));
    _http.Get("/_control/storage", bindHandler(&Server::handleControlStorage));
    _http.Post("/_control/push", bindHandler(&Server::handleControlPush));
    _http.Post("/_control/diff", bindHandler(&Server::handleControlDiff));
    _http.Post("/_control/raw", bindHandler(&Server::handleControlRaw));
    _http.Post("/_control/end-stream", bindHandler(&Server::handleControlEndStream));
    _http.Post("/_control/stream", bindHandler(&Server::handleControlStream));
    _http.Post("/_control/acquire", bindHandler(&Server::handleControlAcquire));
    _http.Get("/_control/acquisitions", bindHandler(&Server::handleControlAcquisitions));
    _http.Post("/_control/viewer", bindHandler(&Server::handleControlViewer));
    _http.Post("/_control/layout", bindHandler(&Server::handleControlLayout));
    VideoService::shared().registerControl(_http);
    _application->install(_http);
}

// Finds the request's user in three steps: the Authorization field, a sign-in cookie, then a
// guest's cookie. On failure the 401 is already written into the response, so a caller that gets
// nothing just returns.
std::optional<std::string> Server::authenticate(const httplib::Request& req, httplib::Response& res) const {
    std::optional<std::string> user;
    if (req.has_header("Authorization")) {
        user = _users.authenticate(req.get_header_value("Authorization"));
    }
    if (!user) {
        user = _application->signedInUser(req); // a cookie of the form login or the OAuth round trip
    }
    // A request that brought an Authorization field is not turned into a guest when that field
    // fails, though a sign-in cookie may still have answered for it.
    if (!user && !req.has_header("Authorization")) {
        user = guestOf(req);
    }
    if (!user) {
        res.set_header("WWW-Authenticate", "Basic realm=\"reference-server\"");
        answerError(res, 401, "Unauthorized");
    }
    return user;
}

// Maps a guest's cookie to the user name made up for it at joining, and only when the path names
// the very connection it was issued for.
std::optional<std::string> Server::guestOf(const httplib::Request& req) const {
    auto token = SignIns::cookieNamed(req, kGuestCookie);
    if (!token) return std::nullopt;
    // A guest's cookie opens its own connection's addresses and nothing else: no new session, no share.
    static const std::regex kConnectionPath(R"(/zentile/app/(?:in/|out/)?[A-Za-z0-9._~-]+/([0-9a-f]{32})/([0-9]+)$)");
    std::smatch match;
    if (!std::regex_search(req.path, match, kConnectionPath)) return std::nullopt;
    // The map is keyed by the token's digest, so the token itself is not kept on the server. The
    // connection number is compared as text: "007" in the path does not match connection 7.
    std::lock_guard lock(_guestsMutex);
    auto guest = _guests.find(sha256(*token));
    if (guest == _guests.end() || guest->second.sessionKey != match[1].str() ||
        std::to_string(guest->second.connection) != match[2].str()) {
        return std::nullopt;
    }
    return guest->second.user;
}

// Stricter than guestOf: the share must still exist, be unexpired and belong to the guest's
// session, the guest's connection must be alive, and the share's creator must still be connected.
// If one of these fails, the request counts as a stranger's.
std::optional<SearchConfigurationInterface::Participant> Server::participantOf(const httplib::Request& req) {
    auto token = SignIns::cookieNamed(req, kGuestCookie);
    if (!token) return std::nullopt;
    // _mutex before _guestsMutex, as everywhere else.
    std::lock_guard lock(_mutex);
    // Copied out, so that _guestsMutex is released before the longer checks below.
    Guest guest;
    {
        std::lock_guard guests(_guestsMutex);
        auto found = _guests.find(sha256(*token));
        if (found == _guests.end()) return std::nullopt;
        guest = found->second;
    }
    auto share = _shares.find(guest.shareId);
    if (share == _shares.end() || share->second.sessionKey != guest.sessionKey ||
        share->second.hasExpired()) {
        return std::nullopt;
    }
    const Session* session = findSession(guest.sessionKey);
    // A guest whose connection was removed may still hold the cookie; the missing number ends its
    // participation.
    if (session == nullptr || !session->connections.count(guest.connection)) return std::nullopt;
    // A share made with POST /zentile/share outlives its creator's connection; what it lends a guest does not.
    const std::string& host = share->second.createdBy;
    // Any connection of the creator in this session will do, not only the one the share was made
    // from.
    if (std::none_of(session->connections.begin(), session->connections.end(),
                     [&](const auto& entry) { return entry.second->user == host; })) {
        return std::nullopt;
    }
    return SearchConfigurationInterface::Participant{session->key, audioVideoCollaborationIdOf(*session)};
}

std::string Server::origin(const httplib::Request& req) const {
    static const std::regex kHost(R"([A-Za-z0-9.-]+(:[0-9]{1,5})?|\[[0-9A-Fa-f:.]+\](:[0-9]{1,5})?)");
    std::string host = req.get_header_value("Host");
    if (host.empty() || !std::regex_match(host, kHost)) {
        host = "127.0.0.1:" + std::to_string(_port);
    }
    return "http://" + host;
}

// The prefix is the one the session was created under, while the host comes from the present
// request. The result must keep fitting kSessionTail and kConnectionUrl, which take it apart
// again.
std::string Server::sessionAddress(const httplib::Request& req, const Session& session, int connection) const {
    return origin(req) + session.prefix + "/zentile/app/" + session.application + "/" + session.key + "/" +
           std::to_string(connection);
}

// Gives null for an unknown key. Call it with _mutex held and do not keep the pointer beyond the
// lock, because a session is erased when its last connection goes.
Session* Server::findSession(const std::string& key) {
    auto found = _sessions.find(key);
    return found != _sessions.end() ? &found->second : nullptr;
}

// Resolves groups 2 to 4 of a route's match to a connection of this user. When it returns null it
// has already written the 404 or 403, so the caller only returns. Call it with _mutex held; the
// returned pointer keeps the connection alive after that, but session is valid only under the
// lock.
std::shared_ptr<Connection> Server::findConnection(const httplib::Request& req, httplib::Response& res,
                                                   Session*& session, const std::string& user) {
    session = findSession(req.matches[3]);
    if (session == nullptr || session->application != req.matches[2].str()) {
        answerError(res, 404, "Unknown session");
        return nullptr;
    }
    // The route admits digits only, so std::stoi can fail just for a number too large for int.
    // That becomes -1 and ends in the 404 below.
    int number = 0;
    try {
        number = std::stoi(req.matches[4]);
    } catch (const std::exception&) {
        number = -1;
    }
    auto found = session->connections.find(number);
    if (found == session->connections.end()) {
        answerError(res, 404, "Unknown session connection");
        return nullptr;
    }
    if (found->second->user != user) {
        answerError(res, 403, "This connection belongs to another user");
        return nullptr;
    }
    return found->second;
}

// Call it with _mutex held; the reference points into _sessions. The new session has no connection
// yet, so the caller adds one under the same lock.
Session& Server::createSession(const std::string& application, const std::string& prefix,
                               const AcquisitionScript& script) {
    // 16 random bytes as 32 hex digits, the length kSessionTail demands.
    std::string key = randomHex(16);
    Session& session = _sessions[key];
    session.key = key;
    session.application = application;
    session.prefix = prefix;
    session.boundary = _settings.boundaryPerSession ? "--ZentileSession-" + randomHex(12) : _boundary;
    // A deep copy, as the 1 asks for: changes to one session's state must not reach the initial
    // document or other sessions.
    session.state.reset(xmlCopyDoc(_initialState.get(), 1));
    // Kept because the script's confirmation and delete steps are played by later requests, long
    // after the one that brought it.
    session.script = script;
    session.createdOrder = ++_sessionsCreated;
    if (_settings.viewer) {
        setUpViewer(session);
    }
    return session;
}

// Numbers come from one counter for the whole server, so two connections do not share one even
// across sessions. Call it with _mutex held.
std::shared_ptr<Connection> Server::addConnection(Session& session, const std::string& user) {
    auto connection = std::make_shared<Connection>();
    connection->number = _nextConnection++;
    connection->user = user;
    session.connections[connection->number] = connection;
    return connection;
}

// Creates a session with its first connection, unless a script turns the request away first. The
// request is recorded before the sign-in is checked, so refused attempts appear in the record too.
// A guest's cookie does not get this far, since guestOf accepts connection paths only.
void Server::handleApplicationAddress(const httplib::Request& req, httplib::Response& res) {
    recordAcquisition(req, "application");
    auto user = authenticate(req, res);
    if (!user) {
        return;
    }
    std::string application = req.get_param_value("name");
    // "in" and "out" are refused because they are path steps of the command and response channels,
    // and a session address holding one would read like a channel's.
    if (!std::regex_match(application, kApplicationName) || application == "in" || application == "out") {
        answerError(res, 400, "The application address needs a name");
        return;
    }
    AcquisitionScript script;
    if (hasScript(req)) {
        script = scriptFromRequest(req);
    } else {
        // A queued script serves one request and is then gone. Requests with script parameters of
        // their own leave the queue as it is.
        std::lock_guard lock(_mutex);
        if (!_scripts.empty()) {
            script = _scripts.front();
            _scripts.pop_front();
        }
    }
    pause(script.delayMs);
    if (script.redirects > 0) {
        // Counts down through the address: with redirects=2 the first answer hands on 1, the next
        // hands on 0, and the third request goes past this branch. Redirects come before a
        // scripted failure.
        AcquisitionScript rest = script;
        rest.redirects--;
        answerRedirect(res, redirectLocation(req, rest, application), script);
        return;
    }
    if (script.failStatus != 0) {
        answerError(res, script.failStatus, script.failBody.empty() ? "Scripted failure" : script.failBody);
        return;
    }
    std::string location;
    {
        // The address is built under the lock because the session reference may not be used after
        // it.
        std::lock_guard lock(_mutex);
        Session& session = createSession(application, req.matches[1], script);
        auto connection = addConnection(session, *user);
        location = sessionAddress(req, session, connection->number);
    }
    answerLocation(res, location, script.locationIn);
}

// Confirms a connection and tells its address again. The steps come from the script stored with
// the session, so it applies to later connections of that session as well. Confirming twice is
// harmless: the flag just stays set.
void Server::handleConfirmation(const httplib::Request& req, httplib::Response& res) {
    recordAcquisition(req, "confirmation");
    auto user = authenticate(req, res);
    if (!user) {
        return;
    }
    AcquisitionScript script;
    std::string location;
    {
        std::lock_guard lock(_mutex);
        Session* session = nullptr;
        auto connection = findConnection(req, res, session, *user);
        if (!connection) {
            return;
        }
        script = session->script;
        // Set before the delay, so the connection counts as confirmed while the client still waits
        // for the answer. A scripted failure leaves it unconfirmed.
        if (script.confirmFailStatus == 0) {
            connection->confirmed = true;
        }
        location = sessionAddress(req, *session, connection->number);
    }
    pause(script.confirmDelayMs);
    if (script.confirmFailStatus != 0) {
        answerError(res, script.confirmFailStatus,
                    script.confirmFailBody.empty() ? "Scripted failure" : script.confirmFailBody);
        return;
    }
    answerLocation(res, location, script.locationIn);
}

// Removes one connection, and with the last one the session and its shares. The work is done under
// the lock before the scripted delay, so a delayed answer does not delay the removal.
void Server::handleDisconnect(const httplib::Request& req, httplib::Response& res) {
    auto user = authenticate(req, res);
    if (!user) {
        return;
    }
    int delayMs = 0;
    {
        std::lock_guard lock(_mutex);
        // A client may end its session again while its first DELETE is under way; the session is gone either way.
        const std::string deleted = req.matches[2].str() + "/" + req.matches[3].str() + "/" + req.matches[4].str();
        // Must come before findConnection, which would answer 404 for a connection already
        // removed. Only the user who deleted it gets this 200.
        if (auto repeated = _deletedConnections.find(deleted);
            repeated != _deletedConnections.end() && repeated->second == *user) {
            res.status = 200;
            return;
        }
        Session* session = nullptr;
        auto connection = findConnection(req, res, session, *user);
        if (!connection) {
            return;
        }
        delayMs = session->script.deleteDelayMs;
        Outgoing outgoing;
        // Copied because the cleanup below still needs the key while the session it belongs to is
        // being erased.
        std::string key = session->key;
        _deletedConnections[deleted] = *user;
        _deletedOrder.push_back(deleted);
        // Drops the oldest entry from both containers, so they stay in step: the 1025th remembered
        // delete pushes out the first.
        if (_deletedOrder.size() > kRememberedDeletes) {
            _deletedConnections.erase(_deletedOrder.front());
            _deletedOrder.pop_front();
        }
        // Removal may leave parts to send, so they are flushed before the outbox is closed. The
        // local pointer keeps the connection usable although the session no longer lists it.
        removeConnection(*session, connection->number, outgoing);
        flush(*session, outgoing);
        connection->outbox->close();
        // Shares and audio-video calls refer to the session by its key, so they are ended before
        // the session itself goes.
        if (session->connections.empty()) {
            for (auto it = _shares.begin(); it != _shares.end();) {
                it = it->second.sessionKey == key ? _shares.erase(it) : std::next(it);
            }
            _application->audioVideo().sessionEnded(key);
            _sessions.erase(key);
        }
    }
    // A late answer: the connection is gone already, the client only hears of it later.
    pause(delayMs);
    res.status = 200;
}

// Takes a batch through four stages: unpack the counted text, parse it, dispatch its commands in
// order under the lock, then render without the lock. A batch with bad framing or XML is refused
// before any of its commands takes effect.
void Server::handleCommands(const httplib::Request& req, httplib::Response& res) {
    auto user = authenticate(req, res);
    if (!user) {
        return;
    }
    // The batch: its XML text's byte length in decimal, CR LF, the XML text, CR LF.
    std::string_view body = req.body;
    std::string_view text;
    // For the body "11", CR LF, "<commands/>", CR LF the line end is at 2, so 17 - 2 - 2 = 13
    // bytes remain. The length 11 fits, and the text is the 11 bytes from offset 4.
    size_t lineEnd = body.find("\r\n");
    // At most 12 digits, which std::stoull can hold without overflow. Signs and spaces are refused
    // because each character must be a digit.
    bool counted = lineEnd != std::string_view::npos && lineEnd > 0 && lineEnd <= 12 &&
                   body.substr(0, lineEnd).find_first_not_of("0123456789") == std::string_view::npos;
    if (counted) {
        size_t length = std::stoull(std::string(body.substr(0, lineEnd)));
        if (length > body.size() - lineEnd - 2) {
            answerError(res, 400, "The command batch is shorter than its length line says");
            return;
        }
        // A view into the request's body, not a copy. Bytes after the counted ones are not looked
        // at.
        text = body.substr(lineEnd + 2, length);
    } else {
        answerError(res, 400, "The command batch has no length line");
        return;
    }
    std::string error;
    xml::Doc doc = xml::parse(text, error);
    // The nodes belong to doc, so it has to live until the last command is dispatched.
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr || xml::qualifiedName(root) != "commands") {
        answerError(res, 400, doc ? "The command batch is not a commands element" : "The command batch is not XML");
        return;
    }

    std::vector<RenderJob> jobs;
    std::vector<CineJob> cineJobs;
    {
        std::lock_guard lock(_mutex);
        Session* session = nullptr;
        auto connection = findConnection(req, res, session, *user);
        if (!connection) {
            return;
        }
        // Renewed with each batch, so the connection holds the host by which its client last
        // arrived.
        connection->origin = origin(req);
        // Recorded before the commands run, and as the parsed element written out again, so the
        // record's text may differ from the bytes received.
        recordBatch(*session, connection->number, xml::toString(root));
        // Collects the parts of the whole batch, so that the flush sends each connection one frame
        // rather than one per command.
        Outgoing outgoing;
        for (xmlNode* command : xml::elementChildren(root, "command")) {
            dispatchCommand(*session, connection, command, outgoing);
        }
        flush(*session, outgoing);
        jobs = collectRenderJobs(*session);
        // Takes the waiting cine jobs and leaves the list empty, so a job is not rendered twice.
        cineJobs = std::exchange(_cineJobs, {});
    }
    // The answer waits for the pictures the batch caused, which paces a client to the server's speed.
    render(std::move(jobs));
    renderCine(std::move(cineJobs));
    res.status = 200;
}

// Keeps the request open and writes each batch of parts as the outbox delivers it. The lock is
// held only to find the connection; the stream then works on the outbox, which its captured
// pointer keeps alive even after the connection is removed.
void Server::handleResponseChannel(const httplib::Request& req, httplib::Response& res) {
    auto user = authenticate(req, res);
    if (!user) {
        return;
    }
    std::shared_ptr<Outbox> outbox;
    std::string boundary;
    {
        std::lock_guard lock(_mutex);
        Session* session = nullptr;
        auto connection = findConnection(req, res, session, *user);
        if (!connection) {
            return;
        }
        outbox = connection->outbox;
        boundary = session->boundary;
    }
    // Identifies this attachment. It is given to each next and to the detach, so that the end of
    // an old stream can be told from a newer one on the same outbox.
    uint64_t generation = outbox->attach();
    int heartbeatSeconds = _settings.heartbeatSeconds;
    // With a heartbeat of 15 seconds the wait is 15000 ms. With none it is one hour, after which
    // the provider writes nothing and waits again.
    auto idle = std::chrono::milliseconds(heartbeatSeconds > 0 ? heartbeatSeconds * 1000 : 3600 * 1000);
    std::string heartbeat = frameBatch(boundary, {Part{"text/plain", "KeepAlive", "", ""}});
    // A multipart header names the boundary without the two dashes that precede it in the stream,
    // so "--ZentileStream-ab" is announced as "ZentileStream-ab".
    std::string parameter = boundary.rfind("--", 0) == 0 ? boundary.substr(2) : boundary;

    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "multipart/mixed; boundary=\"" + parameter + "\"",
        [outbox, generation, idle, heartbeat, heartbeatSeconds](size_t, httplib::DataSink& sink) {
            std::string batch;
            switch (outbox->next(generation, idle, batch)) {
            case Outbox::Next::Data:
                // A failed write returns false, which ends the stream and leads to the detach
                // below.
                return sink.write(batch.data(), batch.size());
            case Outbox::Next::Idle:
                // A write is the only way to notice a client that went away.
                return heartbeatSeconds > 0 ? sink.write(heartbeat.data(), heartbeat.size()) : true;
            case Outbox::Next::Ended:
                sink.done();
                return true;
            }
            return false;
        },
        [outbox, generation](bool) { outbox->detach(generation); });
}

// Makes a share of the session named by the connection address in the request's XML. Only someone
// who owns that connection may do so. The host in that address is not compared with anything; just
// its path counts.
void Server::handleCreateShare(const httplib::Request& req, httplib::Response& res) {
    auto user = authenticate(req, res);
    if (!user) {
        return;
    }
    std::string error;
    xml::Doc doc = xml::parse(req.body, error);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    std::string connectionUrl = root ? xml::childText(root, "connectionUrl") : "";
    std::smatch match;
    if (!std::regex_search(connectionUrl, match, kConnectionUrl)) {
        answerError(res, 400, "The share request names no session");
        return;
    }
    std::string prefix = req.matches[1];
    std::lock_guard lock(_mutex);
    Session* session = findSession(match[2]);
    std::shared_ptr<Connection> connection;
    // The groups are those of kConnectionUrl: 1 is the application, 2 the key and 3 the number.
    // Both application and key must fit, as in findConnection.
    if (session != nullptr && session->application == match[1].str()) {
        auto found = session->connections.find(std::atoi(match[3].str().c_str()));
        if (found != session->connections.end()) {
            connection = found->second;
        }
    }
    if (!connection) {
        answerError(res, 404, "Unknown session");
        return;
    }
    if (connection->user != *user) {
        answerError(res, 403, "This connection belongs to another user");
        return;
    }
    Share share;
    share.id = randomGuidText();
    share.sessionKey = session->key;
    share.createdBy = *user;
    // A salt per share makes equal passwords give different digests.
    share.salt = randomHex(16);
    // Without a password element the digest stays unset, and handleResolveShare then compares
    // nothing.
    if (xmlNode* password = xml::firstChild(root, "password")) {
        share.passwordDigest = sha256(share.salt + xml::textOr(password));
    }
    // In seconds. Text that is no number, zero and negative values all mean that no expiry is set
    // here. Longer times are cut to 365 days: 999999999 becomes 31536000.
    long long timeout = 0;
    try {
        timeout = std::stoll(xml::childText(root, "timeout"));
    } catch (const std::exception&) {
        timeout = 0;
    }
    if (timeout > 0) {
        share.expires = Clock::now() + std::chrono::seconds(std::min<long long>(timeout, 365LL * 24 * 3600));
    }
    std::string address = origin(req) + prefix + "/zentile/share/" + share.id;
    // std::move is only a cast, so share.id can still be read for the key; the contents move with
    // the assignment that follows. The address above is built first because it needs the id as
    // well.
    _shares[share.id] = std::move(share);
    res.status = 200;
    res.set_content("<Share><shareUrl>" + xml::escape(address) + "</shareUrl></Share>", "text/xml");
}

// Only the share's creator may delete it. Connections that joined by it stay, but participantOf no
// longer finds the share, and the session's audio-video call is ended.
void Server::handleDeleteShare(const httplib::Request& req, httplib::Response& res) {
    auto user = authenticate(req, res);
    if (!user) {
        return;
    }
    std::lock_guard lock(_mutex);
    auto found = _shares.find(req.matches[2]);
    if (found == _shares.end()) {
        answerError(res, 404, "Unknown share");
        return;
    }
    if (found->second.createdBy != *user) {
        answerError(res, 403, "This share belongs to another user");
        return;
    }
    // A copy, since erasing the share destroys the original.
    const std::string key = found->second.sessionKey;
    _shares.erase(found);
    if (Session* session = findSession(key)) endAudioVideoCall(*session);
    res.status = 200;
}

// Trades a share's password for a join address with a fresh ticket. No sign-in is asked for; the
// share id and password are what counts. The body must be base64 even if the share has no
// password.
void Server::handleResolveShare(const httplib::Request& req, httplib::Response& res) {
    auto password = base64Decode(req.body);
    if (!password) {
        answerError(res, 400, "The share password is not base64");
        return;
    }
    std::string location;
    {
        std::lock_guard lock(_mutex);
        auto now = Clock::now();
        // Expired tickets are cleared whenever a share is resolved, so no timer is needed for
        // them.
        for (auto it = _tickets.begin(); it != _tickets.end();) {
            it = it->second.expires < now ? _tickets.erase(it) : std::next(it);
        }
        auto found = _shares.find(req.matches[2]);
        // An expired share gets the same answer as one that never existed.
        if (found == _shares.end() || found->second.hasExpired(now)) {
            answerError(res, 404, "Unknown share");
            return;
        }
        const Share& share = found->second;
        // Compared in constant time, so the time taken does not tell how much of the digest fits.
        if (share.passwordDigest && !constantTimeEquals(sha256(share.salt + *password), *share.passwordDigest)) {
            answerError(res, 403, "Wrong share password");
            return;
        }
        std::string ticket = randomHex(16);
        // The ticket is bound to this share's id, and handleJoinShare checks that it is used with
        // the same one.
        _tickets[ticket] = JoinTicket{share.id, now + kTicketLifetime};
        location = origin(req) + req.matches[1].str() + "/zentile/share/join/" + share.id + "?ticket=" + ticket;
    }
    answerLocation(res, location, AcquisitionScript::LocationIn::HeaderAndBody);
}

void Server::handleJoinShare(const httplib::Request& req, httplib::Response& res) {
    // The invitation is the guest's credential: the ticket that the share's token and password resolved to. A
    // client that brings a sign-in joins as that user; one that brings none joins as a guest, and the cookie it
    // gets opens that one connection.
    std::optional<std::string> user;
    // A client that brings a sign-in has to pass it: a wrong one gets a 401 and does not become a
    // guest. This comes before the ticket is touched, so the client can try again with the same
    // ticket.
    if (req.has_header("Authorization") || SignIns::cookie(req)) {
        user = authenticate(req, res);
        if (!user) {
            return;
        }
    }
    std::string location;
    std::string guestToken;
    {
        std::lock_guard lock(_mutex);
        // An unknown ticket, one of another share and an expired one get the same answer.
        auto ticket = _tickets.find(req.get_param_value("ticket"));
        if (ticket == _tickets.end() || ticket->second.shareId != req.matches[2].str() ||
            ticket->second.expires < Clock::now()) {
            answerError(res, 403, "The join ticket is not valid");
            return;
        }
        // A ticket works once. It is used up even when the share or its session turns out to be
        // gone.
        _tickets.erase(ticket);
        auto share = _shares.find(req.matches[2]);
        Session* session = share != _shares.end() ? findSession(share->second.sessionKey) : nullptr;
        if (session == nullptr) {
            answerError(res, 404, "Unknown share");
            return;
        }
        if (!user) {
            // The made-up name becomes the connection's user, so the ownership check in
            // findConnection works for guests as it does for signed-in users.
            guestToken = randomHex(32);
            user = "guest-" + randomHex(4);
        }
        auto connection = addConnection(*session, *user);
        location = sessionAddress(req, *session, connection->number);
        // Entered while _mutex is still held, so the connection cannot be removed before its guest
        // is known. Only the token's digest is stored; the token itself leaves in the cookie.
        if (!guestToken.empty()) {
            std::lock_guard guests(_guestsMutex);
            _guests[sha256(guestToken)] = Guest{session->key, connection->number, *user, share->second.id};
        }
    }
    if (!guestToken.empty()) {
        // Path=/ makes the cookie go along below any installation prefix, and HttpOnly hides it
        // from page scripts. Having no expiry, it ends with the browser's session.
        res.set_header("Set-Cookie", std::string(kGuestCookie) + "=" + guestToken + "; Path=/; HttpOnly");
    }
    answerLocation(res, location, AcquisitionScript::LocationIn::HeaderAndBody);
}

// Call it with _mutex held. The index keeps counting when old records are dropped, so a reader can
// go on from the last index it saw. Those waiting for a batch are woken each time.
void Server::recordBatch(const Session& session, int connection, std::string commandsXml) {
    constexpr size_t kMaximumRecords = 20000;
    _batches.push_back(BatchRecord{_nextBatchIndex++, session.key, connection, std::move(commandsXml)});
    if (_batches.size() > kMaximumRecords) {
        _batches.pop_front();
    }
    _batchRecorded.notify_all();
}

// Appends to the connection's entry if there is one, so its parts keep their order and later go
// out as one frame. Nothing is sent until flush.
void Server::queueParts(Outgoing& outgoing, const std::shared_ptr<Connection>& connection, std::vector<Part> parts) {
    for (auto& [target, list] : outgoing) {
        if (target == connection) {
            for (Part& part : parts) {
                list.push_back(std::move(part));
            }
            return;
        }
    }
    outgoing.emplace_back(connection, std::move(parts));
}

// Use this instead of queueParts for parts that change the client's state. The counter is raised
// first, so sequenceSent holds the latest number queued, and that number travels behind its parts.
void Server::queueStateParts(Outgoing& outgoing, const std::shared_ptr<Connection>& connection,
                             std::vector<Part> parts) {
    // Each change of the client's state is followed by a sequence number for the client to acknowledge.
    parts.push_back(Part{"text/plain", "SequenceId", "", std::to_string(++connection->sequenceSent)});
    queueParts(outgoing, connection, std::move(parts));
}

// Frames each connection's parts with the session's boundary, so outgoing may hold only
// connections of that session. Empty lists send nothing, and clearing the collection keeps a
// second flush from sending the parts again.
void Server::flush(const Session& session, Outgoing& outgoing) {
    for (auto& [connection, parts] : outgoing) {
        if (!parts.empty()) {
            connection->outbox->enqueue(frameBatch(session.boundary, parts));
        }
    }
    outgoing.clear();
}

} // namespace refserver
