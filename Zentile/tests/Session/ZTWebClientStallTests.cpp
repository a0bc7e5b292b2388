// A server that stops sending: the response channel counts as lost after three of its keep-alive intervals
// without a byte. Time is virtual; the server really hangs (it is suspended).
#include <gtest/gtest.h>

#include <algorithm>

#include "Session/SessionTestSupport.h"
#include "platform/base/Clock.h"
#include "platform/net/URLError.h"

using namespace zentile;

namespace zentile::test {
namespace {

// A virtual clock that starts at the real clock's reading, so the timers already scheduled keep their place;
// the real clock is back when it goes.
class VirtualTime {
public:
    VirtualTime() : _clock(base::VirtualClock::create(base::Clock::real()->monotonicSeconds())) {
        base::Clock::install(_clock);
    }
    ~VirtualTime() { base::Clock::install(nullptr); }
    // Moves time on and lets the main loop run what became due.
    void advance(double seconds) {
        _clock->advance(seconds);
        drainMainLoop();
    }

private:
    std::shared_ptr<base::VirtualClock> _clock;
};

// The server hangs while it lives.
class SuspendedServer {
public:
    explicit SuspendedServer(ReferenceServer& server) : _server(server) { _suspended = _server.suspend(); }
    ~SuspendedServer() { _server.resume(); }
    bool suspended() const { return _suspended; }

private:
    ReferenceServer& _server;
    bool _suspended = false;
};

using Stall = SessionTest;

std::size_t pingsRecorded(const ReferenceServer& server) {
    std::size_t pings = 0;
    for (const auto& types : batchTypes(controlXml(server, "/_control/batches")))
        pings += static_cast<std::size_t>(std::count(types.begin(), types.end(), "Ping"));
    return pings;
}

// True when nothing of the session is on its way: the main loop has no task left (such as the state's change
// announcement, which raises the state flag), the client has nothing queued, deferred, in flight or waiting for its
// answer, and it has acknowledged every sequence number the server sent. Anything still to be sent when time stands
// still goes out at the same virtual instant as the next Ping, and the minimum request interval would hold that Ping
// back until a later advance.
bool sessionIsQuiet(const ZTWebClient& client, const ReferenceServer& server) {
    if (base::RunLoop::main().pendingTaskCount() != 0) return false;
    if (client.queuedCommandCount() != 0 || client.deferredCommandCount() != 0 ||
        client.pendingCompletionCount() != 0 || client.isRequestInProgress())
        return false;
    auto sessions = controlXml(server, "/_control/sessions");
    auto session = sessions ? sessions->childForName("session") : nullptr;
    auto connection = session ? session->childForName("connection") : nullptr;
    if (!connection) return false;
    auto sent = connection->attributeForName("sequenceSent");
    auto acknowledged = connection->attributeForName("sequenceAcknowledged");
    return sent && acknowledged && sent->stringValue() == acknowledged->stringValue();
}

// What the session holds, for the message of a failed wait.
std::string describe(const ZTWebClient& client, const ReferenceServer& server) {
    std::string text = "state " + std::to_string(client.sessionState()) + ", queued " +
                       std::to_string(client.queuedCommandCount()) + ", deferred " +
                       std::to_string(client.deferredCommandCount()) + ", awaiting " +
                       std::to_string(client.pendingCompletionCount()) + ", in flight " +
                       std::to_string(client.isRequestInProgress()) + ", batches";
    for (const auto& types : batchTypes(controlXml(server, "/_control/batches"))) {
        text += " [";
        for (const auto& type : types) text += " " + type;
        text += " ]";
    }
    return text;
}

TEST_F(Stall, AStreamWithoutAByteForThreeKeepAliveIntervalsIsLost) {
    EXPECT_DOUBLE_EQ(client->responseChannelTimeout(), 45.0);
    connectAndWaitForState();
    ASSERT_TRUE(pumpUntil([this] { return sessionIsQuiet(*client, *server); })) << describe(*client, *server);
    const std::size_t pings = pingsRecorded(*server);
    VirtualTime time;

    // A live server answers the keep-alive's Ping on the stream: those bytes keep the channel alive.
    time.advance(40);
    ASSERT_TRUE(pumpUntil([&] { return pingsRecorded(*server) > pings && sessionIsQuiet(*client, *server); }))
        << describe(*client, *server);
    EXPECT_EQ(client->sessionState(), ZTSessionStateConnected);

    SuspendedServer hanging(*server);
    ASSERT_TRUE(hanging.suspended());
    time.advance(40);  // 80 s since the session began, 40 s since the last byte
    EXPECT_EQ(client->sessionState(), ZTSessionStateConnected);
    EXPECT_FALSE(client->responseException());

    time.advance(10);
    ASSERT_TRUE(waitForAnnouncedState(ZTSessionStateFailed));
    ASSERT_TRUE(client->responseException());
    EXPECT_EQ(client->responseException()->userInfo()["ErrorCode"].integerValue(), net::NSURLErrorTimedOut);
    // As after any loss of the stream, the session stays until the application disconnects.
    EXPECT_TRUE(client->isConnected());
}

}  // namespace
}  // namespace zentile::test
