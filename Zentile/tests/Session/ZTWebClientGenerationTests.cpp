// One client, one session after another: a late answer of an ended session never touches the next one.
#include <gtest/gtest.h>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Log/ZTScopedLog.h"
#include "Session/SessionTestSupport.h"

using namespace zentile;

namespace zentile::test {
namespace {

class Generations : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The network lines tell when the client has handled an answer that changes nothing.
        logScope = ZTScopedLog::create(ZTLogLevelAll);
    }
    void TearDown() override {
        SessionTest::TearDown();
        logScope.reset();
    }
    std::shared_ptr<ZTScopedLog> logScope;
};

TEST_F(Generations, ADisconnectFollowedByAConnectKeepsTheNewSession) {
    // The old session's DELETE is answered while the new session is still being acquired (at once, the new
    // confirmation slow), or once the new session runs (late).
    struct Case {
        const char* name;
        int deleteDelayMs;
        int confirmDelayMs;
    };
    const Case cases[] = {{"answered at once", 0, 800}, {"answered late", 1500, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connectAndWaitForState("&deleteDelayMs=" + std::to_string(c.deleteDelayMs));
        const std::string oldSession = client->sessionUrl();
        auto deleteAnswered = LogLineWatcher::create("The disconnect request completed");

        client->disconnect();
        client->connect(server->applicationURL() + "&confirmDelayMs=" + std::to_string(c.confirmDelayMs),
                        connectParameters());
        ASSERT_TRUE(pumpUntil([&] { return deleteAnswered->seen() > 0; }));
        ASSERT_TRUE(pumpUntil([this] { return framework->isStateInitialized(); }))
            << "state " << client->sessionState();
        drainMainLoop();
        EXPECT_EQ(client->sessionState(), ZTSessionStateConnected);
        EXPECT_TRUE(client->isConnected());
        EXPECT_FALSE(client->disconnectionInProgress());
        EXPECT_NE(client->sessionUrl(), oldSession);
        // The new session carries commands.
        EXPECT_TRUE(firstCommand(sendMarkerAndWait(std::string("After ") + c.name), std::string("After ") + c.name));

        client->disconnectSynchronous();
        ASSERT_TRUE(pumpUntil([this] {
            return client->sessionState() == ZTSessionStateDisconnected && !framework->isStateInitialized();
        }));
    }
}

TEST_F(Generations, ARedirectAnsweredAfterADisconnectStartsNothing) {
    auto ignored = LogLineWatcher::create("Ignoring a late answer");
    client->connect(server->applicationURL() + "&delayMs=500&redirects=1", connectParameters());
    client->disconnect();  // not connected yet: ends at once
    EXPECT_EQ(client->sessionState(), ZTSessionStateDisconnected);
    ASSERT_TRUE(pumpUntil([&] { return ignored->seen() > 0; }));
    drainMainLoop();
    EXPECT_EQ(client->sessionState(), ZTSessionStateDisconnected);
    EXPECT_FALSE(client->disconnectionInProgress());
    auto requests = controlXml(*server, "/_control/acquisitions");
    ASSERT_TRUE(requests);
    EXPECT_EQ(requests->elementsForName("request").size(), 1u) << "the redirect was not followed";
}

}  // namespace
}  // namespace zentile::test
