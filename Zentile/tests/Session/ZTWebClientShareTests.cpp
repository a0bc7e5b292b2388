// Joining a shared session through its share address.
#include <gtest/gtest.h>

#include <httplib.h>

#include "Session/SessionTestSupport.h"

using namespace zentile;

namespace zentile::test {
namespace {

// The inherited client owns the session and shares it; a second framework, the joiner, enters it.
// The tests create the joiner themselves, and TearDown takes it down if there is one.
class Sharing : public SessionTest {
protected:
    // Shares the first client's session the way the application's share request does.
    std::string createShare(const std::string& password) {
        // A separate blocking client makes this request with its own basic credentials, so nothing
        // of it passes through the web client under test.
        httplib::Client http("127.0.0.1", server->port());
        http.set_basic_auth(server->user(), server->password());
        const std::string body = "<Share><password>" + password + "</password><timeout>0</timeout><connectionUrl>" +
                                 client->sessionUrl() + "</connectionUrl></Share>";
        auto answer = http.Post("/zentile/share", body, "text/xml");
        // Each failure, from no answer to a missing shareUrl, ends in an empty string, which the
        // tests rule out with an assertion before they join.
        if (!answer || answer->status != 200) return {};
        auto share = ZTXmlElement::elementWithXMLString(answer->body);
        return share ? share->getChildText("shareUrl").value_or("") : std::string();
    }

    void TearDown() override {
        // The joiner goes first, while the base fixture is still up. It is disconnected only if it
        // got in, since a refused join leaves nothing to end, and the main loop is drained before
        // the framework is released.
        if (joiner) {
            if (joiner->client()->isConnected()) joiner->client()->disconnectSynchronous();
            pumpUntil([this] { return !joiner->client()->isConnected(); });
            drainMainLoop();
            joiner.reset();
        }
        SessionTest::TearDown();
    }

    std::shared_ptr<ZTFramework> joiner;
};

TEST_F(Sharing, ASecondClientJoinsThroughTheShareAddress) {
    connectAndWaitForState();
    const std::string share = createShare("secret");
    ASSERT_FALSE(share.empty());

    joiner = ZTFramework::create();
    // The recorder is in place before the join starts, so the comparison below sees the complete
    // list of states, from connecting onwards.
    auto recorder = RecordingDelegate::create();
    recorder->watch(joiner->client());
    joiner->client()->setDelegate(recorder);
    joiner->client()->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(server->user(), server->password()));
    joiner->client()->joinSession(share, "secret");
    ASSERT_TRUE(pumpUntil([this] { return joiner->isStateInitialized(); }))
        << joiner->client()->sessionState();
    EXPECT_EQ(recorder->states(), (std::vector<std::int64_t>{ZTSessionStateConnecting, ZTSessionStateConnected}));

    auto sessions = controlXml(*server, "/_control/sessions");
    auto sessionList = sessions->elementsForName("session");
    ASSERT_EQ(sessionList.size(), 1u);
    // Joining adds a second connection to the one existing session and opens no session of its
    // own.
    EXPECT_EQ(sessionList[0]->elementsForName("connection").size(), 2u);
    EXPECT_FALSE(joiner->client()->sessionId()->isEqual(client->sessionId().get()));

    // A connected client ignores another join.
    joiner->client()->joinSession(share, "secret");
    // Checked straight after the call, without running the main loop.
    EXPECT_EQ(joiner->client()->sessionState(), ZTSessionStateConnected);
}

TEST_F(Sharing, AShareWithoutAPasswordIsJoinedWithTheEmptyOne) {
    connectAndWaitForState();
    const std::string share = createShare("");
    ASSERT_FALSE(share.empty());
    joiner = ZTFramework::create();
    joiner->client()->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(server->user(), server->password()));
    joiner->client()->joinSession(share, "");
    ASSERT_TRUE(pumpUntil([this] { return joiner->isStateInitialized(); }))
        << joiner->client()->sessionState() << " "
        << (joiner->client()->acquireException() ? joiner->client()->acquireException()->reason() : std::string());
}

// The basic credentials are right and only the share password is wrong, so the server answers 403
// and not the 401 of a request without valid credentials.
TEST_F(Sharing, AWrongPasswordFails) {
    connectAndWaitForState();
    const std::string share = createShare("secret");
    ASSERT_FALSE(share.empty());
    joiner = ZTFramework::create();
    joiner->client()->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(server->user(), server->password()));
    joiner->client()->joinSession(share, "wrong");
    ASSERT_TRUE(pumpUntil([this] { return joiner->client()->sessionState() == ZTSessionStateDisconnected; }));
    ASSERT_TRUE(joiner->client()->acquireException());
    EXPECT_EQ(joiner->client()->acquireException()->userInfo()["ErrorCode"].integerValue(), 403);
}

TEST_F(Sharing, AnAddressThatIsNoShareIsRefused) {
    client->joinSession(server->applicationURL(), "secret");
    // No pumping comes before this check, so the address is refused inside the call itself.
    EXPECT_EQ(client->sessionState(), ZTSessionStateDisconnected);
    ASSERT_TRUE(client->acquireException());
    // rfind with position 0 tests for a prefix, which leaves room for more text after the
    // sentence.
    EXPECT_EQ(client->acquireException()->reason().rfind("Specified href does not appear to be a valid share url.", 0),
              0u);
}

}  // namespace
}  // namespace zentile::test
