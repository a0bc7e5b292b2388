#include "VideoService.h"

#include <libsoup/soup.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <future>
#include <iostream>

namespace refserver {

namespace {

using nlohmann::json;

// What a member may send, and what is relayed: the kits refuse larger messages. The service takes no WebSocket
// extension, so a frame's size on the wire is its size once read (no message inflates past what libsoup admits).
constexpr std::size_t kMaxMessageBytes = 256 * 1024;
// A larger message closes the connection ("message too big"): before the join, anything longer than a join can be
// (it is not parsed); after it, anything much longer than the relay limit, which is refused without closing. libsoup
// reads no frame longer than kMaxFrameBytes.
constexpr std::size_t kMaxJoinBytes = 16 * 1024;
constexpr std::size_t kMaxFrameBytes = 1024 * 1024;
constexpr std::size_t kMaxIdBytes = 128;
constexpr std::size_t kMaxNameBytes = 512;
// A member's kit sends a heartbeat every second; one not heard from for this long is taken for gone. A stopped
// process keeps its TCP connection open and the kernel still acknowledges what is sent to it, so silence is the only
// sign of it. The pongs that answer libsoup's pings (every two seconds) count as much as a message.
constexpr gint64 kSilenceMicros = 6 * G_USEC_PER_SEC;
constexpr guint kSilenceCheckMillis = 500;
// A connection that has not joined by then is closed (policy violation), whatever it sends; one that has not even
// opened its WebSocket by then is closed without a word.
constexpr gint64 kJoinMicros = 10 * G_USEC_PER_SEC;
// Connections that have not joined: in all, and from one address. A connection beyond them is closed as it is
// accepted, unread. A member joins within milliseconds of connecting, so only a stranger ever meets these.
constexpr std::size_t kMaxWaiting = 64;
constexpr std::size_t kMaxWaitingPerAddress = 32;
// The descriptors the process keeps for everything else (the HTTP side's connections and files, GLib's own): a
// connection that would leave fewer free is refused, so the process never runs out of them.
constexpr long kMinDescriptorReserve = 64;
// Connections taken from the listening socket before the other sources of the loop have their turn, and how many
// the kernel holds for it meanwhile.
constexpr int kAcceptsAtOnce = 16;
constexpr int kListenBacklog = 128;
// After the process ran out of descriptors anyway, the listening socket is left alone for this long.
constexpr guint kAcceptPauseMillis = 100;
// What one call's credentials admit, and what one member may hold: its streams, the subscriptions it made, the rate of
// its messages (a burst, then so many a second; more closes it) and what the service sent it that it has not taken
// yet (more closes it: a member that keeps reading never gets near it).
constexpr std::size_t kMaxMembersPerCall = 16;
constexpr std::size_t kMaxStreamsPerMember = 4;
constexpr std::size_t kMaxSubscriptionsPerMember = 32;
constexpr double kMessageBurst = 1000;
constexpr double kMessagesPerSecond = 200;
constexpr std::uint64_t kMaxUnreadBytes = 4 * 1024 * 1024;

std::string text(const json& object, const char* key, std::size_t limit) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    const auto& value = found->get_ref<const std::string&>();
    return value.size() <= limit ? value : std::string();
}

bool isId(const std::string& value) {
    if (value.empty() || value.size() > kMaxIdBytes) return false;
    for (char c : value)
        if (c <= ' ' || c > '~') return false;
    return true;
}

std::string dump(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string addressText(GSocketAddress* address, bool withPort) {
    if (!address || !G_IS_INET_SOCKET_ADDRESS(address)) return {};
    auto* inet = G_INET_SOCKET_ADDRESS(address);
    gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
    std::string text = host ? host : "";
    g_free(host);
    if (withPort) text += ":" + std::to_string(g_inet_socket_address_get_port(inet));
    return text;
}

// The process's open descriptors and the most it may have.
long openDescriptors() {
    long count = 0;
    if (GDir* dir = g_dir_open("/proc/self/fd", 0, nullptr)) {
        while (g_dir_read_name(dir)) ++count;
        g_dir_close(dir);
    }
    return count;
}

long descriptorLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1L << 20;
    return static_cast<long>(limit.rlim_cur);
}

// What the peer's TCP stack has acknowledged of what was sent on the socket (its kernel has it: the member's own
// reading is what makes room for more).
std::uint64_t bytesAcknowledged(int fd) {
    // The C library's tcp_info stops before the kernel's later fields; the kernel's layout only ever grows at its end.
    struct {
        struct tcp_info base;
        std::uint64_t pacingRate;
        std::uint64_t maxPacingRate;
        std::uint64_t bytesAcked;
    } info{};
    static_assert(sizeof(struct tcp_info) == 104, "the kernel's tcp_info layout");
    socklen_t size = sizeof info;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || size < sizeof info) return 0;
    return info.bytesAcked;
}

// The bytes a text frame of that payload takes on the wire from the server (unmasked).
std::uint64_t frameBytes(std::size_t payload) { return payload + (payload < 126 ? 2 : payload < 65536 ? 4 : 10); }

} // namespace

// A connection taken from the listening socket: libsoup holds it, the service only watches it go.
struct VideoService::Accepted {
    GSocketConnection* connection = nullptr;  // not held: forgetAccepted() runs when libsoup lets it go
    std::string address;                      // the remote IP address alone
    gint64 opened = 0;
    int fd = -1;
    bool websocket = false;  // it opened its WebSocket (a Member has it)
    bool joined = false;
};

struct VideoService::Member {
    SoupWebsocketConnection* socket = nullptr;
    std::string room;  // the session id, once joined
    std::string connection;
    std::string name;
    bool joined = false;
    gint64 opened = 0;  // monotonic, when the connection came
    gint64 heard = 0;   // monotonic, the last message or pong received
    std::string accepted;  // its key in _accepted ("" when unknown)
    int fd = -1;
    std::uint64_t sent = 0;           // the bytes of the frames the service queued for it
    std::uint64_t ackedAtStart = 0;   // what its TCP stack had acknowledged when its WebSocket opened
    bool outOfBounds = false;         // it flooded or left too much unread: it is closed at the next check
    std::uint64_t serial = 0;         // tells it from a later member at the same address
    double allowance = kMessageBurst;  // the messages it may still send at once
    gint64 allowanceAt = 0;
};

VideoService& VideoService::shared() {
    static VideoService* service = new VideoService();  // lives as long as the process
    return *service;
}

bool VideoService::start(int port) {
    if (_thread.joinable()) return true;
    _context = g_main_context_new();
    _loop = g_main_loop_new(_context, FALSE);
    std::promise<bool> started;
    auto result = started.get_future();
    _thread = std::thread([this, port, &started] {
        g_main_context_push_thread_default(_context);
        _server = soup_server_new("server-header", "reference-server-video", nullptr);
        soup_server_add_websocket_handler(_server, "/video", nullptr, nullptr,
                                          reinterpret_cast<SoupServerWebsocketCallback>(&VideoService::onConnection),
                                          this, nullptr);
        // No permessage-deflate: libsoup's size limit would hold for the compressed frame only.
        soup_server_remove_websocket_extension(_server, SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
        started.set_value(listen(port));
        GSource* silence = g_timeout_source_new(kSilenceCheckMillis);
        g_source_set_callback(
            silence,
            [](gpointer data) -> gboolean {
                static_cast<VideoService*>(data)->dropSilent();
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
        g_source_attach(silence, _context);
        g_main_loop_run(_loop);
        g_source_destroy(silence);
        g_source_unref(silence);
        closeAll();
        unlisten();
        soup_server_disconnect(_server);
        g_object_unref(_server);
        _server = nullptr;
        g_main_context_pop_thread_default(_context);
    });
    if (!result.get()) {
        stop();
        return false;
    }
    return true;
}

void VideoService::stop() {
    if (!_thread.joinable()) return;
    invoke([this] { g_main_loop_quit(_loop); });
    _thread.join();
    g_main_loop_unref(_loop);
    g_main_context_unref(_context);
    _loop = nullptr;
    _context = nullptr;
}

bool VideoService::listen(int port) {
    GError* error = nullptr;
    GSocket* listener = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    g_object_unref(loopback);
    if (listener) g_socket_set_listen_backlog(listener, kListenBacklog);
    const bool bound = listener && g_socket_bind(listener, address, TRUE, &error) && g_socket_listen(listener, &error);
    g_object_unref(address);
    if (!bound) {
        std::cerr << "reference-server: the video service cannot listen: " << (error ? error->message : "") << "\n";
        if (error) g_error_free(error);
        if (listener) g_object_unref(listener);
        return false;
    }
    g_socket_set_blocking(listener, FALSE);
    int actual = port;
    if (GSocketAddress* local = g_socket_get_local_address(listener, nullptr)) {
        actual = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
        g_object_unref(local);
    }
    _listener = listener;
    watchListener();
    std::lock_guard lock(_mutex);
    _port = actual;
    _listening = true;
    return true;
}

void VideoService::watchListener() {
    _accepting = g_socket_create_source(_listener, G_IO_IN, nullptr);
    g_source_set_callback(_accepting, G_SOURCE_FUNC(+[](GSocket*, GIOCondition, gpointer data) -> gboolean {
                              static_cast<VideoService*>(data)->acceptWaiting();
                              return G_SOURCE_CONTINUE;
                          }),
                          this, nullptr);
    g_source_attach(_accepting, _context);
}

void VideoService::unlisten() {
    if (_accepting) {
        g_source_destroy(_accepting);
        g_source_unref(_accepting);
        _accepting = nullptr;
    }
    if (_listener) {
        g_socket_close(_listener, nullptr);
        g_object_unref(_listener);
        _listener = nullptr;
    }
}

bool VideoService::admissible(const std::string& address) const {
    std::size_t waiting = 0, fromAddress = 0;
    for (const auto& [key, accepted] : _accepted) {
        if (accepted->joined) continue;
        ++waiting;
        if (accepted->address == address) ++fromAddress;
    }
    if (waiting >= kMaxWaiting || fromAddress >= kMaxWaitingPerAddress) return false;
    const long limit = descriptorLimit();
    return openDescriptors() + std::max(kMinDescriptorReserve, limit / 4) < limit;
}

void VideoService::acceptWaiting() {
    // A few at a time: a stranger who keeps connecting must not keep the members' messages and pings waiting.
    for (int taken = 0; taken < kAcceptsAtOnce; ++taken) {
        GError* error = nullptr;
        GSocket* client = g_socket_accept(_listener, nullptr, &error);
        if (!client) {
            const bool wouldBlock = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
            if (error) g_error_free(error);
            if (wouldBlock) return;
            // Out of descriptors (or another failure of the moment): the connection waits in the backlog, and the
            // listening socket, still readable, is left alone for a while instead of being polled at once again.
            g_source_destroy(_accepting);
            g_source_unref(_accepting);
            _accepting = g_timeout_source_new(kAcceptPauseMillis);
            g_source_set_callback(
                _accepting,
                [](gpointer data) -> gboolean {
                    auto* self = static_cast<VideoService*>(data);
                    g_source_unref(self->_accepting);
                    self->watchListener();
                    return G_SOURCE_REMOVE;
                },
                this, nullptr);
            g_source_attach(_accepting, _context);
            return;
        }
        GSocketAddress* remote = g_socket_get_remote_address(client, nullptr);
        GSocketAddress* local = g_socket_get_local_address(client, nullptr);
        const std::string address = addressText(remote, false), key = addressText(remote, true);
        if (!key.empty() && !_accepted.count(key) && admissible(address)) {
            GSocketConnection* connection = g_socket_connection_factory_create_connection(client);
            // Known before libsoup reads it: a request already there is answered within the call below.
            auto accepted = std::make_unique<Accepted>();
            accepted->connection = connection;
            accepted->address = address;
            accepted->opened = g_get_monotonic_time();
            accepted->fd = g_socket_get_fd(client);
            _accepted[key] = std::move(accepted);
            // libsoup holds the connection from here on; its end is the entry's.
            g_object_weak_ref(G_OBJECT(connection), &VideoService::forgetAccepted, this);
            soup_server_accept_iostream(_server, G_IO_STREAM(connection), local, remote, nullptr);
            g_object_unref(connection);
        } else {
            ++_turnedAway;
            g_socket_close(client, nullptr);
        }
        if (remote) g_object_unref(remote);
        if (local) g_object_unref(local);
        g_object_unref(client);
    }
}

void VideoService::forgetAccepted(gpointer service, GObject* connection) {
    auto* self = static_cast<VideoService*>(service);
    for (auto entry = self->_accepted.begin(); entry != self->_accepted.end(); ++entry)
        if (G_OBJECT(entry->second->connection) == connection) {
            self->_accepted.erase(entry);
            return;
        }
}

std::string VideoService::address() const {
    std::lock_guard lock(_mutex);
    if (!_port) return {};
    return "ws://127.0.0.1:" + std::to_string(_port) + "/video";
}

void VideoService::invoke(std::function<void()> task) {
    g_main_context_invoke_full(
        _context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void VideoService::suspend() {
    if (!_thread.joinable()) return;
    std::promise<void> done;
    invoke([this, &done] {
        closeAll();
        unlisten();
        shutDownWaiting(0);
        soup_server_disconnect(_server);
        {
            std::lock_guard lock(_mutex);
            _listening = false;
        }
        done.set_value();
    });
    done.get_future().wait();
}

bool VideoService::resume() {
    if (!_thread.joinable()) return false;
    std::promise<bool> done;
    invoke([this, &done] {
        int port = 0;
        {
            std::lock_guard lock(_mutex);
            if (_listening) {
                done.set_value(true);
                return;
            }
            port = _port;
        }
        done.set_value(listen(port));
    });
    return done.get_future().get();
}

void VideoService::closeAll() {
    std::vector<Member*> members;
    for (auto& [key, member] : _members) members.push_back(key);
    // The loop may not run again to see the closes through: the connections go at once.
    for (Member* member : members) drop(member, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, false);
}

void VideoService::dropSilent() {
    const gint64 now = g_get_monotonic_time();
    // When this check comes late, the loop was busy (another member's flood, a loaded machine) and the members' own
    // messages and pongs may still wait to be read: silence is judged at a later check, once they have been.
    const bool late = _lastCheck != 0 && now - _lastCheck > 2 * kSilenceCheckMillis * 1000;
    _lastCheck = now;
    std::vector<Member*> silent, refused;
    for (auto& [key, member] : _members) {
        if (member->outOfBounds || (!member->joined && now - member->opened > kJoinMicros))
            refused.push_back(key);
        else if (!late && now - member->heard > kSilenceMicros)
            silent.push_back(key);
    }
    for (Member* member : silent) drop(member);
    for (Member* member : refused) drop(member, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
    shutDownWaiting(kJoinMicros);
}

void VideoService::shutDownWaiting(long long olderThanMicros) {
    // libsoup reads the end of the stream and lets the connection go, which forgets it here.
    const gint64 now = g_get_monotonic_time();
    for (auto& [key, accepted] : _accepted)
        if (!accepted->websocket && now - accepted->opened >= olderThanMicros)
            g_socket_shutdown(g_socket_connection_get_socket(accepted->connection), TRUE, TRUE, nullptr);
}

void VideoService::drop(Member* member, unsigned short code, bool flush) {
    auto found = _members.find(member);
    if (found == _members.end()) return;
    SoupWebsocketConnection* socket = member->socket;
    g_signal_handlers_disconnect_by_data(socket, member);
    leave(*member);
    // A member that resumes reads this close and finds its session failed. The connection is held until libsoup has
    // closed it, so that the close frame still goes after what was queued before it (libsoup gives up after a while).
    const bool open = soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN;
    if (open) soup_websocket_connection_close(socket, code, nullptr);
    if (open && flush) {
        g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* closed, gpointer) {
                             g_object_unref(closed);
                         }),
                         nullptr);
    } else {
        g_object_unref(socket);
    }
    _members.erase(found);
}

void VideoService::admit(const std::string& apiKey, const std::string& sessionId, const std::string& token) {
    std::lock_guard lock(_mutex);
    _admitted.emplace(apiKey, sessionId, token);
}

void VideoService::withdraw(const std::string& apiKey, const std::string& sessionId) {
    {
        std::lock_guard lock(_mutex);
        for (auto entry = _admitted.begin(); entry != _admitted.end();) {
            if (std::get<0>(*entry) == apiKey && std::get<1>(*entry) == sessionId)
                entry = _admitted.erase(entry);
            else
                ++entry;
        }
    }
    if (!_thread.joinable()) return;
    invoke([this, sessionId] {
        std::vector<Member*> members;
        for (auto& [key, member] : _members)
            if (member->joined && member->room == sessionId) members.push_back(key);
        for (Member* member : members) drop(member, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
    });
}

void VideoService::onConnection(SoupServer*, void* message, const char*, SoupWebsocketConnection* socket, void* data) {
    auto* service = static_cast<VideoService*>(data);
    auto owned = std::make_unique<Member>();
    Member* member = owned.get();
    member->opened = member->heard = member->allowanceAt = g_get_monotonic_time();
    static std::uint64_t members = 0;
    member->serial = ++members;
    member->socket = G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(socket), SOUP_TYPE_WEBSOCKET_CONNECTION, SoupWebsocketConnection);
    const std::string key = addressText(soup_server_message_get_remote_address(static_cast<SoupServerMessage*>(message)), true);
    if (auto accepted = service->_accepted.find(key); accepted != service->_accepted.end()) {
        accepted->second->websocket = true;
        member->accepted = key;
        member->fd = accepted->second->fd;
        member->ackedAtStart = bytesAcknowledged(member->fd);
    }
    service->_members[member] = std::move(owned);
    soup_websocket_connection_set_max_incoming_payload_size(socket, kMaxFrameBytes);
    soup_websocket_connection_set_keepalive_interval(socket, 2);
    g_signal_connect(socket, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer m) {
                         auto* who = static_cast<Member*>(m);
                         who->heard = g_get_monotonic_time();
                         gsize size = 0;
                         const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                         // Before the join, nothing longer than a join can be is read, of either kind.
                         if (!who->joined && size > kMaxJoinBytes) {
                             VideoService::shared().drop(who, SOUP_WEBSOCKET_CLOSE_TOO_BIG);
                             return;
                         }
                         if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
                         VideoService::shared().received(*who, std::string(data ? data : "", size));
                     }),
                     member);
    // libsoup drops a connection whose frame is over its limit without a word; the close frame goes first here, so the
    // peer reads why (libsoup writes it at once and closes the stream after it).
    g_signal_connect(socket, "error", G_CALLBACK(+[](SoupWebsocketConnection* failed, GError* error, gpointer) {
                         if (g_error_matches(error, SOUP_WEBSOCKET_ERROR, SOUP_WEBSOCKET_CLOSE_TOO_BIG) &&
                             soup_websocket_connection_get_state(failed) == SOUP_WEBSOCKET_STATE_OPEN)
                             soup_websocket_connection_close(failed, SOUP_WEBSOCKET_CLOSE_TOO_BIG, nullptr);
                     }),
                     member);
    g_signal_connect(socket, "pong", G_CALLBACK(+[](SoupWebsocketConnection*, GBytes*, gpointer m) {
                         static_cast<Member*>(m)->heard = g_get_monotonic_time();
                     }),
                     member);
    g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* closed, gpointer m) {
                         auto* who = static_cast<Member*>(m);
                         auto& self = VideoService::shared();
                         auto found = self._members.find(who);
                         if (found == self._members.end()) return;
                         g_signal_handlers_disconnect_by_data(closed, who);
                         self.leave(*who);
                         g_object_unref(closed);
                         self._members.erase(found);
                     }),
                     member);
}

void VideoService::send(Member& member, const std::string& message) {
    if (member.outOfBounds || soup_websocket_connection_get_state(member.socket) != SOUP_WEBSOCKET_STATE_OPEN) return;
    const std::uint64_t frame = frameBytes(message.size());
    if (member.fd >= 0) {
        const std::uint64_t acknowledged = bytesAcknowledged(member.fd) - member.ackedAtStart;
        const std::uint64_t unread = member.sent > acknowledged ? member.sent - acknowledged : 0;
        if (unread + frame > kMaxUnreadBytes) {
            // Nothing more is queued for it: it is closed at the next check, outside the loop that sends.
            member.outOfBounds = true;
            return;
        }
    }
    member.sent += frame;
    soup_websocket_connection_send_text(member.socket, message.c_str());
}

void VideoService::broadcast(const std::string& room, const Member* except, const std::string& message) {
    for (auto& [key, member] : _members)
        if (member->joined && member->room == room && key != except) send(*member, message);
}

void VideoService::received(Member& member, const std::string& message) {
    if (member.outOfBounds) return;  // on its way out
    const gint64 now = g_get_monotonic_time();
    member.allowance = std::min(kMessageBurst, member.allowance + static_cast<double>(now - member.allowanceAt) *
                                                                      kMessagesPerSecond / G_USEC_PER_SEC);
    member.allowanceAt = now;
    if (member.allowance < 1) {
        member.outOfBounds = true;
        // Closed as soon as libsoup is done with what it read, without reading on (drop() may not run inside its
        // signal, which a dropped connection would not outlive).
        struct Flooder {
            Member* member;
            std::uint64_t serial;
        };
        GSource* soon = g_idle_source_new();
        g_source_set_callback(
            soon,
            [](gpointer data) -> gboolean {
                const auto* flooder = static_cast<Flooder*>(data);
                auto& self = VideoService::shared();
                auto found = self._members.find(flooder->member);
                if (found != self._members.end() && found->second->serial == flooder->serial)
                    self.drop(flooder->member, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, false);
                return G_SOURCE_REMOVE;
            },
            new Flooder{&member, member.serial}, [](gpointer data) { delete static_cast<Flooder*>(data); });
        g_source_attach(soon, _context);
        g_source_unref(soon);
        return;
    }
    member.allowance -= 1;
    json object = json::parse(message, nullptr, false);
    if (object.is_discarded() || !object.is_object()) return;  // not a message: ignored
    const std::string type = text(object, "type", 32);
    if (member.joined && message.size() > kMaxMessageBytes) {
        // Relayed, it would close the receiver's connection. A peer's message closes that peer on both sides, so
        // the sender learns of it and neither waits for the other; any other is ignored.
        if (type != "offer" && type != "answer" && type != "candidate") return;
        auto found = _peers.find(text(object, "peer", kMaxIdBytes));
        if (found == _peers.end() || (found->second.publisher != &member && found->second.subscriber != &member))
            return;
        const std::string closed = dump({{"type", "peerClosed"}, {"peer", found->first}, {"reason", "too large"}});
        send(*found->second.publisher, closed);
        send(*found->second.subscriber, closed);
        _peers.erase(found);
        return;
    }
    if (type == "join") {
        if (member.joined) return;
        const std::string key = text(object, "key", 4096), session = text(object, "session", 4096),
                          token = text(object, "token", 4096);
        bool admitted = false;
        {
            std::lock_guard lock(_mutex);
            admitted = !session.empty() && _admitted.count({key, session, token}) != 0;
        }
        std::size_t present = 0;
        for (const auto& [key2, other] : _members)
            if (other->joined && other->room == session) ++present;
        if (!admitted || present >= kMaxMembersPerCall) {
            ++_refusals;
            // Nothing else is said: not whether the session exists, nor which part was wrong.
            send(member, dump({{"type", "refused"}, {"reason", admitted ? "full" : "authorization"}}));
            soup_websocket_connection_close(member.socket, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
            return;
        }
        member.joined = true;
        if (auto accepted = _accepted.find(member.accepted); accepted != _accepted.end()) accepted->second->joined = true;
        member.room = session;
        member.connection = "connection-" + std::to_string(++_lastConnection);
        member.name = text(object, "name", kMaxNameBytes);
        json connections = json::array(), streams = json::array();
        for (auto& [key2, other] : _members)
            if (other.get() != &member && other->joined && other->room == session)
                connections.push_back({{"connection", other->connection}, {"name", other->name}});
        for (const auto& [id, stream] : _streams)
            if (stream.room == session)
                streams.push_back({{"stream", id}, {"connection", stream.owner->connection}, {"name", stream.name}});
        send(member, dump({{"type", "joined"}, {"connection", member.connection}, {"connections", connections},
                           {"streams", streams}}));
        broadcast(session, &member,
                  dump({{"type", "connectionCreated"}, {"connection", member.connection}, {"name", member.name}}));
        return;
    }
    if (!member.joined) return;
    if (type == "publish") {
        auto publisher = object.find("publisher");
        if (publisher == object.end() || !publisher->is_number_unsigned()) return;
        std::size_t owned = 0;
        for (const auto& [id, stream] : _streams) owned += stream.owner == &member;
        if (owned >= kMaxStreamsPerMember) return;
        const std::string id = "stream-" + std::to_string(++_lastStream);
        const std::string name = text(object, "name", kMaxNameBytes);
        _streams[id] = {&member, member.room, name};
        send(member, dump({{"type", "published"}, {"stream", id}, {"publisher", publisher->get<unsigned long long>()}}));
        broadcast(member.room, &member,
                  dump({{"type", "streamCreated"}, {"stream", id}, {"connection", member.connection}, {"name", name}}));
    } else if (type == "unpublish") {
        const std::string id = text(object, "stream", kMaxIdBytes);
        auto found = _streams.find(id);
        if (found == _streams.end() || found->second.owner != &member) return;
        _streams.erase(found);
        broadcast(member.room, &member, dump({{"type", "streamDestroyed"}, {"stream", id}}));
        for (auto peer = _peers.begin(); peer != _peers.end();) {
            if (peer->second.stream != id) {
                ++peer;
                continue;
            }
            send(*peer->second.subscriber, dump({{"type", "peerClosed"}, {"peer", peer->first}, {"reason", "unpublished"}}));
            peer = _peers.erase(peer);
        }
    } else if (type == "subscribe") {
        const std::string peer = text(object, "peer", kMaxIdBytes), stream = text(object, "stream", kMaxIdBytes);
        if (!isId(peer) || peer.rfind(member.connection + ".", 0) != 0 || _peers.count(peer)) return;
        std::size_t made = 0;
        for (const auto& [id, other] : _peers) made += other.subscriber == &member;
        if (made >= kMaxSubscriptionsPerMember) {
            send(member, dump({{"type", "peerClosed"}, {"peer", peer}, {"reason", "too many"}}));
            return;
        }
        auto found = _streams.find(stream);
        if (found == _streams.end() || found->second.room != member.room || found->second.owner == &member) {
            send(member, dump({{"type", "peerClosed"}, {"peer", peer}, {"reason", "no such stream"}}));
            return;
        }
        _peers[peer] = {&member, found->second.owner, stream};
        send(*found->second.owner, dump({{"type", "subscriber"}, {"peer", peer}, {"stream", stream}}));
    } else if (type == "unsubscribe") {
        auto found = _peers.find(text(object, "peer", kMaxIdBytes));
        if (found == _peers.end() || found->second.subscriber != &member) return;
        send(*found->second.publisher, dump({{"type", "peerClosed"}, {"peer", found->first}, {"reason", "unsubscribed"}}));
        _peers.erase(found);
    } else if (type == "offer" || type == "answer" || type == "candidate") {
        auto found = _peers.find(text(object, "peer", kMaxIdBytes));
        if (found == _peers.end()) return;
        Peer& peer = found->second;
        Member* to = nullptr;
        if (type == "offer" && &member == peer.publisher) to = peer.subscriber;
        if (type == "answer" && &member == peer.subscriber) to = peer.publisher;
        if (type == "candidate") to = &member == peer.publisher ? peer.subscriber : &member == peer.subscriber ? peer.publisher : nullptr;
        if (to) send(*to, message);
    }
}

void VideoService::leave(Member& member) {
    if (!member.joined) return;
    member.joined = false;
    for (auto peer = _peers.begin(); peer != _peers.end();) {
        Member* other = peer->second.subscriber == &member ? peer->second.publisher
                        : peer->second.publisher == &member ? peer->second.subscriber
                                                            : nullptr;
        if (!other) {
            ++peer;
            continue;
        }
        send(*other, dump({{"type", "peerClosed"}, {"peer", peer->first}, {"reason", "gone"}}));
        peer = _peers.erase(peer);
    }
    for (auto stream = _streams.begin(); stream != _streams.end();) {
        if (stream->second.owner != &member) {
            ++stream;
            continue;
        }
        broadcast(member.room, &member, dump({{"type", "streamDestroyed"}, {"stream", stream->first}}));
        stream = _streams.erase(stream);
    }
    broadcast(member.room, &member, dump({{"type", "connectionDestroyed"}, {"connection", member.connection}}));
}

std::string VideoService::describe() const {
    std::map<std::string, int> rooms;
    for (const auto& [key, member] : _members)
        if (member->joined) ++rooms[member->room];
    json answer = json::object();
    answer["listening"] = _listening;
    int total = 0;
    for (const auto& [room, count] : rooms) total += count;
    answer["members"] = total;
    answer["streams"] = _streams.size();
    answer["refusals"] = _refusals;
    answer["calls"] = _admitted.size();
    std::size_t waiting = 0;
    for (const auto& [key, accepted] : _accepted) waiting += !accepted->joined;
    answer["waiting"] = waiting;
    answer["turnedAway"] = _turnedAway;
    return dump(answer);
}

void VideoService::registerControl(httplib::Server& http) {
    http.Post("/_control/video", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.has_param("action") ? req.get_param_value("action") : "";
        bool ok = false;
        if (action == "stop") {
            suspend();
            ok = true;
        } else if (action == "start") {
            ok = resume();
        }
        res.status = ok ? 200 : 400;
        res.set_content(ok ? "ok\n" : "action=stop|start\n", "text/plain");
    });
    http.Get("/_control/video", [this](const httplib::Request&, httplib::Response& res) {
        if (!_thread.joinable()) {
            res.set_content("{\"listening\":false,\"members\":0,\"streams\":0,\"refusals\":0,\"calls\":0,\"waiting\":0,"
                            "\"turnedAway\":0}",
                            "application/json");
            return;
        }
        std::promise<std::string> answer;
        invoke([this, &answer] {
            std::lock_guard lock(_mutex);
            answer.set_value(describe());
        });
        res.set_content(answer.get_future().get(), "application/json");
    });
}

} // namespace refserver
