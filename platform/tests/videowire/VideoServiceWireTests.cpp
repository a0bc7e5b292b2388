// The video service and the kit as a stranger's WebRTC stack meets them: a raw libsoup WebSocket client speaks the
// service's messages by hand, with the extensions any browser offers. The service takes no compression, bounds what
// a connection may send before and after its join, closes a connection that never joins, counts pongs as signs of
// life and relays no message the receiver would refuse; a kit member refuses offers it cannot play in words the
// publisher hears, and takes a bundle whose sections carry credentials of their own. A stranger's raw sockets find
// everything they can make the service hold bounded: connections that never join, members of one call, a member's
// flood and what it leaves unread, and a frame over the limit is closed with the code that says why.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>
#include <functional>
#include <memory>
#include <string>

#include "../video/CallMembers.h"

namespace {

using nlohmann::json;

// A sanitized build takes its time to start GStreamer; every wait has this bound.
constexpr double kBound = 45;

class RawClient {
public:
    // Connects offering permessage-deflate, as browsers and most client libraries do.
    RawClient(GMainContext* context, const std::string& url) : _context(context) {
        _soup = soup_session_new();
        // Straight to the loopback service: the desktop's proxy settings (libproxy, on a pool thread) have no say.
        GProxyResolver* direct = g_simple_proxy_resolver_new(nullptr, nullptr);
        soup_session_set_proxy_resolver(_soup, direct);
        g_object_unref(direct);
        soup_session_add_feature_by_type(_soup, SOUP_TYPE_WEBSOCKET_EXTENSION_MANAGER);
        SoupMessage* message = soup_message_new("GET", url.c_str());
        soup_session_websocket_connect_async(_soup, message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr, &opened,
                                             this);
        g_object_unref(message);
        pumpUntil([this] { return _socket || _failed; }, kBound);
    }
    ~RawClient() {
        if (_socket) {
            g_signal_handlers_disconnect_by_data(_socket, this);
            if (soup_websocket_connection_get_state(_socket) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(_socket, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
            g_object_unref(_socket);
        }
        soup_session_abort(_soup);
        g_object_unref(_soup);
        while (g_main_context_iteration(_context, FALSE)) {
        }
    }

    bool open() const { return _socket && !_closed; }
    bool closed() const { return _closed; }
    unsigned short closeCode() const { return _closeCode; }
    SoupWebsocketConnection* socket() const { return _socket; }

    void send(const std::string& text) {
        if (open()) soup_websocket_connection_send_text(_socket, text.c_str());
    }
    void send(const json& message) { send(message.dump()); }

    // Pumps the thread's loop until the condition holds or the bound passes; whether it holds.
    bool pumpUntil(const std::function<bool()>& condition, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            g_main_context_iteration(_context, FALSE);
            std::this_thread::yield();
        }
        return true;
    }

    // The first received message of this type that the predicate takes (waiting for it within the bound).
    std::optional<json> waitFor(const std::string& type, double seconds,
                                const std::function<bool(const json&)>& take = {}) {
        std::optional<json> found;
        pumpUntil(
            [&] {
                for (const auto& message : _received)
                    if (message.value("type", "") == type && (!take || take(message))) {
                        found = message;
                        return true;
                    }
                return _closed;
            },
            seconds);
        return found;
    }
    bool saw(const std::string& type) const {
        for (const auto& message : _received)
            if (message.value("type", "") == type) return true;
        return false;
    }

private:
    static void opened(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<RawClient*>(data);
        GError* error = nullptr;
        self->_socket = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        if (error) g_error_free(error);
        if (!self->_socket) {
            self->_failed = true;
            return;
        }
        soup_websocket_connection_set_max_incoming_payload_size(self->_socket, 4 * 1024 * 1024);
        g_signal_connect(self->_socket, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer d) {
                             gsize size = 0;
                             const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                             json parsed = json::parse(std::string(text ? text : "", size), nullptr, false);
                             if (!parsed.is_discarded()) static_cast<RawClient*>(d)->_received.push_back(parsed);
                         }),
                         self);
        g_signal_connect(self->_socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* socket, gpointer d) {
                             auto* client = static_cast<RawClient*>(d);
                             client->_closed = true;
                             client->_closeCode = soup_websocket_connection_get_close_code(socket);
                         }),
                         self);
    }

    GMainContext* _context;
    SoupSession* _soup = nullptr;
    SoupWebsocketConnection* _socket = nullptr;
    bool _failed = false;
    bool _closed = false;
    unsigned short _closeCode = 0;
    std::deque<json> _received;
};

json joinOf(const calltest::Credentials& call, const std::string& name) {
    return {{"type", "join"}, {"key", call.apiKey}, {"session", call.sessionId}, {"token", call.token}, {"name", name}};
}

// A publisher's offer of one video and one sound section, bundled, each with ICE credentials of its own unless
// `shared` (what several WebRTC stacks make by default).
std::string offerOf(const std::string& videoCodec, bool shared) {
    std::string fingerprint = "a=fingerprint:sha-256 ";
    for (int i = 0; i < 32; ++i) fingerprint += std::string(i ? ":" : "") + "AB";
    auto section = [&](const std::string& kind, const std::string& mid, const std::string& map, const char* ufrag) {
        return "m=" + kind + " 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:" + mid +
               "\r\na=sendonly\r\na=rtcp-mux\r\na=setup:actpass\r\na=ice-ufrag:" + ufrag + "\r\na=ice-pwd:" + ufrag +
               ufrag + ufrag + ufrag + ufrag + ufrag + "\r\na=rtpmap:96 " + map + "\r\n";
    };
    return "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\n" + fingerprint +
           "\r\n" + section("video", "0", videoCodec + "/90000", "vvvv") +
           section("audio", "1", "opus/48000/2", shared ? "vvvv" : "aaaa");
}

class VideoServiceWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        _context = g_main_context_new();
        g_main_context_push_thread_default(_context);
        call = calltest::newCall(server.port());
        url = call.apiKey.substr(call.apiKey.rfind('@') + 1);
    }
    void TearDown() override {
        g_main_context_pop_thread_default(_context);
        g_main_context_unref(_context);
    }
    std::unique_ptr<RawClient> client() { return std::make_unique<RawClient>(_context, url); }
    std::unique_ptr<RawClient> joined(const std::string& name) {
        auto member = client();
        member->send(joinOf(call, name));
        EXPECT_TRUE(member->waitFor("joined", kBound)) << name << " did not join";
        return member;
    }
    json videoState() {
        httplib::Client http("127.0.0.1", server.port());
        auto answer = http.Get("/_control/video");
        return answer ? json::parse(answer->body, nullptr, false) : json();
    }

    refserver::ReferenceServerProcess server{{ZT_REFERENCE_SERVER_BINARY, {}, "demo", "demo"}};
    calltest::Credentials call;
    std::string url;

private:
    GMainContext* _context = nullptr;
};

TEST_F(VideoServiceWireTest, AStrangerIsHeldToAJoinsSizeAndTimeAndCostsARunningCallNothing) {
    auto host = joined("Host");
    auto guest = joined("Guest");

    // Compression is not taken, so no frame can inflate past the size libsoup admits.
    auto stranger = client();
    ASSERT_TRUE(stranger->open());
    EXPECT_EQ(soup_websocket_connection_get_extensions(stranger->socket()), nullptr);
    // Before a join, nothing longer than a join can be is read.
    stranger->send(json{{"type", "join"}, {"key", std::string(64 * 1024, 'k')}});
    ASSERT_TRUE(stranger->pumpUntil([&] { return stranger->closed(); }, kBound));
    EXPECT_EQ(stranger->closeCode(), SOUP_WEBSOCKET_CLOSE_TOO_BIG);

    // One that keeps talking but never joins is closed when its time to join is up.
    auto lingering = client();
    ASSERT_TRUE(lingering->open());
    auto next = std::chrono::steady_clock::now();
    ASSERT_TRUE(lingering->pumpUntil(
        [&] {
            if (std::chrono::steady_clock::now() >= next) {
                lingering->send(json{{"type", "heartbeat"}});
                host->send(json{{"type", "heartbeat"}});
                guest->send(json{{"type", "heartbeat"}});
                next += std::chrono::milliseconds(500);
            }
            return lingering->closed();
        },
        kBound));
    EXPECT_EQ(lingering->closeCode(), SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
    EXPECT_TRUE(host->open());
    EXPECT_TRUE(guest->open());
    EXPECT_FALSE(host->saw("connectionDestroyed"));
    EXPECT_EQ(videoState().value("members", -1), 2);
}

TEST_F(VideoServiceWireTest, AnOversizeMessageIsRelayedToNoOneAndClosesItsPeerOnBothSides) {
    auto host = joined("Host");
    auto guest = joined("Guest");
    host->send(json{{"type", "publish"}, {"publisher", 1}, {"name", "Host"}});
    auto stream = guest->waitFor("streamCreated", kBound);
    ASSERT_TRUE(stream);
    guest->send(json{{"type", "subscribe"}, {"peer", (*guest->waitFor("joined", 0))["connection"].get<std::string>() + ".1"},
                     {"stream", (*stream)["stream"]}});
    auto subscriber = host->waitFor("subscriber", kBound);
    ASSERT_TRUE(subscriber);
    const std::string peer = (*subscriber)["peer"];

    // Small on the wire once compressed; over the limit once read.
    host->send(json{{"type", "offer"}, {"peer", peer}, {"sdp", std::string(300 * 1024, 'a')}});
    auto atHost = host->waitFor("peerClosed", kBound);
    auto atGuest = guest->waitFor("peerClosed", kBound);
    ASSERT_TRUE(atHost) << "the sender was not told";
    ASSERT_TRUE(atGuest);
    EXPECT_EQ((*atHost)["reason"], "too large");
    EXPECT_EQ((*atGuest)["peer"], peer);
    EXPECT_FALSE(guest->saw("offer"));
    EXPECT_TRUE(host->open());
    EXPECT_TRUE(guest->open());
}

TEST_F(VideoServiceWireTest, AMemberThatOnlyAnswersPingsStaysInTheCall) {
    auto quiet = joined("Quiet");
    // The service takes a member for gone after six seconds of silence and pings every two: past that, only the
    // pongs libsoup sends back while this loop runs have said that it still runs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(9);
    quiet->pumpUntil([&] { return quiet->closed() || std::chrono::steady_clock::now() > end; }, kBound);
    EXPECT_TRUE(quiet->open()) << "closed with " << quiet->closeCode();
    EXPECT_EQ(videoState().value("members", -1), 1);
}

// A raw publisher and a kit member that subscribes to its stream: what the member answers to a hand-made offer.
class KitSubscriberTest : public VideoServiceWireTest {
protected:
    // Joins, publishes and waits for the kit member's subscription; the peer it names.
    std::string subscribedBy(RawClient& publisher) {
        publisher.send(json{{"type", "publish"}, {"publisher", 1}, {"name", "Stranger"}});
        auto subscriber = publisher.waitFor("subscriber", kBound);
        return subscriber ? (*subscriber)["peer"].get<std::string>() : std::string();
    }
};

TEST_F(KitSubscriberTest, AnOfferOfACodecTheKitCannotPlayIsRefusedAndThePublisherIsTold) {
    for (const char* codec : {"VP9", "H264"}) {
        SCOPED_TRACE(codec);
        auto publisher = joined("Stranger");
        calltest::Member member(ZT_VIDEO_CALL_MEMBER_BINARY, call, {});
        const std::string peer = subscribedBy(*publisher);
        ASSERT_FALSE(peer.empty());
        publisher->send(json{{"type", "offer"}, {"peer", peer}, {"sdp", offerOf(codec, true)}});
        auto closed = publisher->waitFor("peerClosed", kBound, [&](const json& m) { return m["peer"] == peer; });
        ASSERT_TRUE(closed) << "the publisher was never told";
        EXPECT_EQ((*closed)["reason"], "unsubscribed");
        EXPECT_FALSE(publisher->saw("answer"));
        EXPECT_TRUE(member.waitForLine("subscriberfailed", kBound));
    }
}

TEST_F(KitSubscriberTest, ABundleWhoseSectionsCarryTheirOwnCredentialsIsAnswered) {
    auto publisher = joined("Stranger");
    calltest::Member member(ZT_VIDEO_CALL_MEMBER_BINARY, call, {});
    const std::string peer = subscribedBy(*publisher);
    ASSERT_FALSE(peer.empty());
    publisher->send(json{{"type", "offer"}, {"peer", peer}, {"sdp", offerOf("VP8", false)}});
    auto answer = publisher->waitFor("answer", kBound, [&](const json& m) { return m["peer"] == peer; });
    ASSERT_TRUE(answer) << "no answer";
    const std::string sdp = (*answer)["sdp"];
    EXPECT_NE(sdp.find("VP8/90000"), std::string::npos) << sdp;
    EXPECT_NE(sdp.find("a=group:BUNDLE"), std::string::npos) << sdp;
}

}  // namespace

namespace {

// A stranger's socket that speaks WebSocket by hand, blocking, with a bound on every wait: it writes what it likes and
// reads only when asked, as a peer that floods or never reads does.
class RawSocket {
public:
    // A server that takes no more connections leaves this one waiting in its backlog: after `seconds` it is given up.
    explicit RawSocket(int port, int seconds = 10) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval bound{seconds, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(_fd);
            _fd = -1;
        }
    }
    ~RawSocket() {
        if (_fd >= 0) ::close(_fd);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return _fd >= 0; }
    bool write(const std::string& bytes) {
        std::size_t done = 0;
        while (_fd >= 0 && done < bytes.size()) {
            const ssize_t count = ::send(_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (count <= 0) return false;
            done += static_cast<std::size_t>(count);
        }
        return _fd >= 0;
    }
    // The opening handshake; whether the service answered 101.
    bool upgrade(int port) {
        if (!write("GET /video HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n"))
            return false;
        std::string head;
        char c = 0;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(_fd, &c, 1, 0) == 1) head += c;
        return head.rfind("HTTP/1.1 101", 0) == 0;
    }
    // A client's text frame: masked (with a zero key, which leaves the payload as it is).
    static std::string frame(const std::string& payload) {
        std::string out(1, static_cast<char>(0x81));
        const std::uint64_t size = payload.size();
        if (size < 126) {
            out += static_cast<char>(0x80 | size);
        } else if (size < 65536) {
            out += static_cast<char>(0x80 | 126);
            for (int shift = 8; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xff);
        } else {
            out += static_cast<char>(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xff);
        }
        return out + std::string(4, '\0') + payload;
    }
    bool send(const json& message) { return write(frame(message.dump())); }
    // Reads the server's frames until its close frame: its code; 1006 when the connection ended without one, 0 when
    // nothing ended it within the bound.
    int closeCode() {
        std::string buffer;
        char chunk[65536];
        for (;;) {
            while (buffer.size() >= 2) {
                std::size_t length = static_cast<unsigned char>(buffer[1]) & 0x7f, at = 2;
                if (length == 126 || length == 127) {
                    const std::size_t bytes = length == 126 ? 2 : 8;
                    if (buffer.size() < 2 + bytes) break;
                    length = 0;
                    for (std::size_t i = 0; i < bytes; ++i) length = length << 8 | static_cast<unsigned char>(buffer[2 + i]);
                    at += bytes;
                }
                if (buffer.size() < at + length) break;
                if ((buffer[0] & 0x0f) == 8)
                    return length >= 2 ? static_cast<unsigned char>(buffer[at]) << 8 | static_cast<unsigned char>(buffer[at + 1])
                                       : 1005;
                buffer.erase(0, at + length);
            }
            const ssize_t count = ::recv(_fd, chunk, sizeof chunk, 0);
            if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return 1006;
            if (count < 0 && errno != EINTR) return 0;
            if (count > 0) buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }
    // Whether the server has ended the connection (reading, and dropping, what it sent meanwhile).
    bool ended() {
        char chunk[65536];
        for (;;) {
            const ssize_t count = ::recv(_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (count == 0) return true;
            if (count < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        }
    }

private:
    int _fd = -1;
};

// The most memory the server has held at once so far, from /proc.
long peakResidentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int servicePort(const std::string& url) {
    std::smatch match;
    return std::regex_search(url, match, std::regex(R"(:(\d+)/video)")) ? std::stoi(match[1].str()) : -1;
}

TEST_F(VideoServiceWireTest, AFrameOverTheLimitAfterTheJoinClosesWithTheCodeThatSaysSo) {
    auto host = joined("Host");
    RawSocket member(servicePort(url));
    ASSERT_TRUE(member.upgrade(servicePort(url)));
    ASSERT_TRUE(member.send(joinOf(call, "Member")));
    ASSERT_TRUE(host->waitFor("connectionCreated", kBound));
    member.write(RawSocket::frame(std::string(1024 * 1024 + 1, 'x')));
    EXPECT_EQ(member.closeCode(), SOUP_WEBSOCKET_CLOSE_TOO_BIG);
    ASSERT_TRUE(host->waitFor("connectionDestroyed", kBound));
    EXPECT_TRUE(host->open());
}

TEST_F(VideoServiceWireTest, OneCallsCredentialsAdmitABoundedNumberOfMembers) {
    std::vector<std::unique_ptr<RawClient>> members;
    int admitted = 0, full = 0;
    for (int i = 0; i < 24; ++i) {
        auto member = client();
        member->send(joinOf(call, "Same name"));
        member->pumpUntil([&] { return member->saw("joined") || member->saw("refused"); }, kBound);
        if (member->saw("joined")) ++admitted;
        if (auto refused = member->waitFor("refused", 0)) {
            EXPECT_EQ((*refused)["reason"], "full");
            EXPECT_TRUE(member->pumpUntil([&] { return member->closed(); }, kBound));
            EXPECT_EQ(member->closeCode(), SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
            ++full;
        }
        members.push_back(std::move(member));
    }
    EXPECT_EQ(admitted, 16);
    EXPECT_EQ(full, 8);
    EXPECT_EQ(videoState().value("members", -1), 16);
    // One leaves: there is room for one more.
    members.front().reset();
    members.front() = client();
    ASSERT_TRUE(members.front()->pumpUntil([&] { return videoState().value("members", -1) == 15; }, kBound));
    members.front()->send(joinOf(call, "Late"));
    EXPECT_TRUE(members.front()->waitFor("joined", kBound));
}

TEST_F(VideoServiceWireTest, AMembersFloodIsBoundedAndAMemberThatReadsStaysInTheCall) {
    auto reader = joined("Reader");
    const int port = servicePort(url);
    // Members that joined and never read: whatever the service tells them stays with it until they are gone.
    std::vector<std::unique_ptr<RawSocket>> sleepers;
    for (int i = 0; i < 8; ++i) {
        sleepers.push_back(std::make_unique<RawSocket>(port));
        ASSERT_TRUE(sleepers.back()->upgrade(port));
        ASSERT_TRUE(sleepers.back()->send(joinOf(call, "Sleeper")));
    }
    ASSERT_TRUE(reader->pumpUntil([&] { return videoState().value("members", -1) == 9; }, kBound));
    const long before = peakResidentKiB(server.pid());
    ASSERT_GT(before, 0);

    // Joined, then publishes a hundred thousand times (each a new stream, each told to the others) and never reads.
    RawSocket flooder(port);
    ASSERT_TRUE(flooder.upgrade(port));
    ASSERT_TRUE(flooder.send(joinOf(call, "Flooder")));
    ASSERT_TRUE(reader->waitFor("connectionCreated", kBound));
    std::atomic<bool> flooding{true};
    int sent = 0;
    std::thread flood([&] {
        std::string batch;
        for (int i = 0; i < 100000; ++i) {
            batch += RawSocket::frame(json{{"type", "publish"}, {"publisher", i}, {"name", std::string(500, 'n')}}.dump());
            if (batch.size() < 64 * 1024) continue;
            if (!flooder.write(batch)) break;
            batch.clear();
            sent = i;
        }
        flooder.write(batch);
        flooding = false;
    });
    // The reader keeps reading all the while.
    reader->pumpUntil([&] { return !flooding; }, 120);
    flood.join();
    ASSERT_FALSE(flooding);
    EXPECT_TRUE(reader->pumpUntil([&] { return flooder.ended(); }, kBound)) << "the flooder is still in, " << sent;
    EXPECT_TRUE(reader->open()) << "the reader was dropped with " << reader->closeCode();
    EXPECT_TRUE(reader->pumpUntil([&] { return videoState().value("streams", -1) == 0; }, kBound));
    const long after = peakResidentKiB(server.pid());
    // Unbounded, the flood holds a gigabyte; bounded, a sanitizer's bookkeeping of what the server read is most of it.
    EXPECT_LT(after - before, 256 * 1024) << "the server's peak grew from " << before << " KiB to " << after << " KiB";

    // The call goes on for those who keep to the bounds.
    auto other = joined("Other");
    other->send(json{{"type", "publish"}, {"publisher", 1}, {"name", "Other"}});
    EXPECT_TRUE(reader->waitFor("streamCreated", kBound, [](const json& m) { return m["name"] == "Other"; }));
}

TEST_F(VideoServiceWireTest, AMemberThatLeavesWhatItIsSentUnreadIsClosedAndThePublisherStays) {
    auto publisher = joined("Publisher");
    publisher->send(json{{"type", "publish"}, {"publisher", 1}, {"name", "Publisher"}});
    auto published = publisher->waitFor("published", kBound);
    ASSERT_TRUE(published);
    const int port = servicePort(url);
    // Subscribes, then reads nothing more, not even the pings.
    RawSocket sleeper(port);
    ASSERT_TRUE(sleeper.upgrade(port));
    ASSERT_TRUE(sleeper.send(joinOf(call, "Sleeper")));
    auto created = publisher->waitFor("connectionCreated", kBound);
    ASSERT_TRUE(created);
    const std::string peer = (*created)["connection"].get<std::string>() + ".1";
    ASSERT_TRUE(sleeper.send(json{{"type", "subscribe"}, {"peer", peer}, {"stream", (*published)["stream"]}}));
    ASSERT_TRUE(publisher->waitFor("subscriber", kBound));

    // Offers as large as the relay takes, well within the rate: twice what the service keeps for a member. The
    // sleeper goes on sending heartbeats, so only what it leaves unread can close it.
    int offers = 0;
    auto next = std::chrono::steady_clock::now();
    publisher->pumpUntil(
        [&] {
            if (std::chrono::steady_clock::now() >= next) {
                sleeper.send(json{{"type", "heartbeat"}});
                next += std::chrono::milliseconds(500);
            }
            if (offers < 40 && !publisher->saw("peerClosed")) {
                publisher->send(json{{"type", "offer"}, {"peer", peer}, {"sdp", std::string(200 * 1024, 'o')}});
                ++offers;
            }
            return publisher->saw("peerClosed") || !publisher->open();
        },
        120);
    auto closed = publisher->waitFor("peerClosed", kBound, [&](const json& m) { return m["peer"] == peer; });
    ASSERT_TRUE(closed) << "the sleeper is still in the call";
    EXPECT_EQ((*closed)["reason"], "gone");
    // Closed for what it left unread, not taken for gone by its silence.
    EXPECT_EQ(sleeper.closeCode(), SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION);
    EXPECT_TRUE(publisher->open());
}

TEST_F(VideoServiceWireTest, AStrangersThousandConnectionsLeaveTheServerItsSessionsAndItsCalls) {
    // A desktop's usual soft limit for the server, and room for the stranger's side here.
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur < 4096 && own.rlim_max > own.rlim_cur) {
        own.rlim_cur = std::min<rlim_t>(own.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &own);
    }
    refserver::ReferenceServerProcess server{{ZT_REFERENCE_SERVER_BINARY, {}, "demo", "demo", 60.0, 1024}};
    GMainContext* context = g_main_context_get_thread_default();
    {
        const auto call = calltest::newCall(server.port());
        const std::string url = call.apiKey.substr(call.apiKey.rfind('@') + 1);
        const int port = servicePort(url);
        RawClient host(context, url), guest(context, url);
        host.send(joinOf(call, "Host"));
        guest.send(joinOf(call, "Guest"));
        ASSERT_TRUE(host.waitFor("joined", kBound) && guest.waitFor("joined", kBound));

        // Fourteen hundred connections that never open a WebSocket, half of them with a request begun.
        std::vector<std::unique_ptr<RawSocket>> stranger;
        for (int i = 0; i < 1400; ++i) {
            auto socket = std::make_unique<RawSocket>(port, 2);
            if (!socket->connected()) break;  // the server takes no more connections at all
            if (i % 2) socket->write("GET /video HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            stranger.push_back(std::move(socket));
            // The members answer the service's pings all the while.
            while (g_main_context_iteration(context, FALSE)) {
            }
        }
        httplib::Client http("127.0.0.1", server.port());
        auto state = http.Get("/_control/video");
        ASSERT_TRUE(state) << "the server is gone";
        const json counts = json::parse(state->body, nullptr, false);
        EXPECT_LE(counts.value("waiting", 1000), 64) << state->body;
        EXPECT_GT(counts.value("turnedAway", 0), 0) << state->body;
        EXPECT_EQ(counts.value("members", -1), 2) << state->body;
        // Its sessions and its calls go on.
        EXPECT_EQ(http.Get("/zentile/server/about")->status, 200);
        host.send(json{{"type", "publish"}, {"publisher", 1}, {"name", "Host"}});
        EXPECT_TRUE(guest.waitFor("streamCreated", kBound));
        EXPECT_TRUE(host.open());
        EXPECT_TRUE(guest.open());

        // Once the stranger has gone, others join as before.
        stranger.clear();
        RawClient late(context, url);
        late.send(joinOf(call, "Late"));
        EXPECT_TRUE(late.waitFor("joined", kBound));
        EXPECT_TRUE(server.isRunning());
    }
    const auto ended = server.stop();
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << "the server ended with " << ended.status;
}

}  // namespace
