// The video service and the kit as a stranger's WebRTC stack meets them: a raw libsoup WebSocket client speaks the
// service's messages by hand, with the extensions any browser offers. The service takes no compression, bounds what
// a connection may send before and after its join, closes a connection that never joins, counts pongs as signs of
// life and relays no message the receiver would refuse; a kit member refuses offers it cannot play in words the
// publisher hears, and takes a bundle whose sections carry credentials of their own.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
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
