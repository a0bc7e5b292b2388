// Acquisition, session states and disconnect against the reference server.
#include <gtest/gtest.h>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Session/SessionTestSupport.h"
#include "Zentile/Session/ZTSessionAddress.h"
#include "platform/base/Selector.h"

using namespace zentile;

namespace zentile::test {
namespace {

using Acquisition = SessionTest;

// Compared whole with the states the delegate recorded, so an extra, missing or repeated
// announcement fails a test as surely as a wrong one.
std::vector<std::int64_t> kConnected = {ZTSessionStateConnecting, ZTSessionStateConnected};
// A failed acquisition passes through Failed and ends in Disconnected. Tests that compare against
// this list therefore wait for the announcement of Disconnected, its last entry, before they look.
std::vector<std::int64_t> kFailed = {ZTSessionStateConnecting, ZTSessionStateFailed, ZTSessionStateDisconnected};

// What the server's acquisition routes received, in order.
struct AcquisitionRequest {
    std::string method;
    std::string route;
    // Holds the port as well as the name, which is why the test for another origin looks for the
    // prefix "localhost:".
    std::string host;
    // True only when the server's attribute reads exactly "true"; a missing attribute or any other
    // text leaves it false.
    bool authorized = false;
};

// The log keeps growing while the server runs, so a test that connects more than once notes the
// size beforehand and indexes from there. An unreadable control answer gives an empty list, the
// same as no requests at all; callers tell the two apart by checking the size they expect.
std::vector<AcquisitionRequest> acquisitionRequests(const ReferenceServer& server) {
    std::vector<AcquisitionRequest> out;
    auto list = controlXml(server, "/_control/acquisitions");
    if (!list) return out;
    // A missing attribute and one without a value both become an empty string, so a gap in the log
    // shows up as a failed comparison rather than a null dereference.
    auto attribute = [](const std::shared_ptr<ZTXmlElement>& element, const char* name) {
        auto node = element->attributeForName(name);
        return node ? node->stringValue().value_or("") : std::string();
    };
    for (const auto& request : list->elementsForName("request")) {
        out.push_back({attribute(request, "method"), attribute(request, "route"), attribute(request, "host"),
                       attribute(request, "authorized") == "true"});
    }
    return out;
}

// Answers an announcement with an exception, as a faulty application might.
class RaisingListener : public base::Object, public ZTWebClientDelegate {
public:
    // The constructor is private, so std::make_shared could not reach it; the object is built with
    // new and is owned by a shared_ptr from the start.
    static std::shared_ptr<RaisingListener> create() { return std::shared_ptr<RaisingListener>(new RaisingListener); }
    void connectedChanged() override { throw std::runtime_error("delegate failure"); }
    void sessionStateChanged() override { throw std::runtime_error("delegate failure"); }
    // Not part of the delegate interface: it is reached through a Selector subscribed to the
    // client's events. Its own message tells a subscriber's exception from a delegate's.
    void onEvent(const base::Value&) { throw std::runtime_error("subscriber failure"); }

private:
    RaisingListener() = default;
};

TEST_F(Acquisition, ConnectsOnTheMainThreadAndNamesTheSessionAfterItsConnection) {
    client->connect(server->applicationURL(), connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateConnected; }));
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(delegate->states(), kConnected);
    // Connection and its states on the main thread; "connected" before the state becomes 3.
    std::vector<std::string> order;
    // The delegate records other kinds of events too; only these two matter for the order. Each is
    // flattened to its name and value, so Connecting becomes "state2" and a connection that came
    // up "connected1".
    for (const auto& event : delegate->events()) {
        if (event.what != "connected" && event.what != "state") continue;
        EXPECT_TRUE(event.onMainThread) << event.what;
        order.push_back(event.what + std::to_string(event.value));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"state2", "connected1", "state3"}));

    auto sessions = controlXml(*server, "/_control/sessions");
    ASSERT_TRUE(sessions);
    auto connection = sessions->childForName("session")->childForName("connection");
    ASSERT_TRUE(connection);
    // An attribute without text becomes -1, which std::stoi can parse, so the mismatch shows in
    // the comparisons below instead of as an exception.
    const int number = std::stoi(connection->attributeForName("number")->stringValue().value_or("-1"));
    ASSERT_TRUE(client->sessionId());
    EXPECT_EQ(client->sessionId()->stringValue(), connection->attributeForName("sessionId")->stringValue());
    // Rebuilds the id from the server's connection number and compares by value, which ties the
    // client's id to that number and not merely to the text the server reported.
    EXPECT_TRUE(client->sessionId()->isEqual(ZTWebClient::makeSessionId(number).get()));
    // A match at an offset equal to the length of the base URL means the command channel path
    // starts right after it, with nothing in between.
    EXPECT_EQ(ZTSessionAddress::commandChannelAddress(client->sessionUrl()).find("/zentile/app/in/imageviewer/"),
              server->baseURL().size());
}

TEST_F(Acquisition, FirstBatchHoldsConnectSessionWithItsParameters) {
    connectAndWaitForState();
    auto batches = waitForBatches(1);
    auto types = batchTypes(batches);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0].front(), "ConnectSession");
    auto connect = firstCommand(batches, "ConnectSession");
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->getChildText("AcceptLanguage"), "en-US");
    // The first command of a new client is numbered 0, so nothing was queued ahead of
    // ConnectSession.
    EXPECT_EQ(connect->getChildText("sequence"), std::to_string(0));
}

TEST_F(Acquisition, FollowsRedirectsAndKeepsTheConnectParameters) {
    // Five redirects stay within the limit that six reach. The states are the same as without
    // redirects: following one announces nothing.
    connectAndWaitForState("&redirects=5");
    auto connect = firstCommand(waitForBatches(1), "ConnectSession");
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->getChildText("AcceptLanguage"), "en-US");
    EXPECT_EQ(delegate->states(), kConnected);
}

TEST_F(Acquisition, WhateverAnswersTheSixthRedirectFails) {
    // Six redirects are followed; the answer to the sixth (here already the session location) ends the
    // acquisition.
    client->connect(server->applicationURL() + "&redirects=6", connectParameters());
    ASSERT_TRUE(waitForAnnouncedState(ZTSessionStateDisconnected));
    EXPECT_EQ(delegate->states(), kFailed);
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->reason(),
              "Reached the maximum number of redirects while attempting to acquire a session!");
    // No HTTP status describes this failure, so the code is -1, as it is for an answer that names
    // no location.
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), -1);
}

TEST_F(Acquisition, ARefusalWithABodyIsAFailureCarryingTheStatus) {
    // Sets up the refusal on the server before the client connects; the status and body given here
    // are what the exception has to carry.
    ASSERT_EQ(server->control("POST", "/_control/acquire?fail=503&failBody=Too%20many%20users").status, 200);
    client->connect(server->applicationURL(), connectParameters());
    ASSERT_TRUE(waitForAnnouncedState(ZTSessionStateDisconnected));
    EXPECT_EQ(delegate->states(), kFailed);
    // Failures are announced on the queue that met them, not on the main thread.
    auto states = delegate->eventsOf("state");
    EXPECT_TRUE(states[0].onMainThread);
    EXPECT_FALSE(states[1].onMainThread);
    EXPECT_FALSE(states[2].onMainThread);
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), 503);
    // A search rather than an equality, since the reason may hold more than the server's body.
    EXPECT_NE(client->acquireException()->reason().find("Too many users"), std::string::npos);
    EXPECT_FALSE(client->isConnected());
}

TEST_F(Acquisition, AnAnswerWithoutLocationOrBodyFailsInsteadOfWaitingForEver) {
    ASSERT_EQ(server->control("POST", "/_control/acquire?location=none").status, 200);
    client->connect(server->applicationURL(), connectParameters());
    ASSERT_TRUE(waitForAnnouncedState(ZTSessionStateDisconnected));
    EXPECT_EQ(delegate->states(), kFailed);
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), -1);
}

TEST_F(Acquisition, ALocationInTheBodyAloneIsFollowed) {
    connectAndWaitForState("&location=body&redirects=1");
    EXPECT_EQ(delegate->states(), kConnected);
}

TEST_F(Acquisition, ATransportErrorNamesItselfInTheFailure) {
    // Taken while the server still runs; after the stop the client is sent to an address where
    // that server no longer answers.
    const std::string address = server->applicationURL();
    server->stop();
    client->connect(address, connectParameters());
    ASSERT_TRUE(waitForAnnouncedState(ZTSessionStateDisconnected));
    EXPECT_EQ(delegate->states(), kFailed);
    ASSERT_TRUE(client->acquireException());
    EXPECT_FALSE(client->acquireException()->reason().empty());
    // The number depends on the transport and the platform, so the test asks only that it is not
    // zero.
    EXPECT_NE(client->acquireException()->userInfo()["ErrorCode"].integerValue(), 0);
}

TEST_F(Acquisition, AShareAddressIsRefusedByConnectOnTheCallersThread) {
    client->connect(server->baseURL() + "/zentile/share/0123456789abcdef0123456789abcdef0123");
    // Nothing is pumped between connect and these checks: the refusal has gone through all its
    // states before connect returns.
    EXPECT_EQ(client->sessionState(), ZTSessionStateDisconnected);
    EXPECT_EQ(delegate->states(), kFailed);
    for (const auto& event : delegate->eventsOf("state")) EXPECT_TRUE(event.onMainThread);
    ASSERT_TRUE(client->acquireException());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(client->acquireException()->reason().rfind("To join a collaborative session programmatically", 0), 0u);
    // The share's identifier is a token: it stays out of the error text.
    EXPECT_EQ(client->acquireException()->reason().find("0123456789abcdef"), std::string::npos);
}

TEST_F(Acquisition, WrongCredentialsFailWithTheStatus) {
    client->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(server->user(), "wrong"));
    client->connect(server->applicationURL());
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), 401);
}

TEST_F(Acquisition, DisconnectDeletesTheConnectionAndAnnouncesIt) {
    connectAndWaitForState();
    // Drops what connecting recorded, so the counts below cover the disconnect alone.
    delegate->clear();
    client->disconnectSynchronous();
    // When the synchronous call returns the client has left Connected but need not have reached
    // Disconnected yet, hence the pumping that follows.
    EXPECT_NE(client->sessionState(), ZTSessionStateConnected);
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    EXPECT_FALSE(client->isConnected());
    EXPECT_FALSE(client->sessionId());
    // The end of a disconnect the application asked for is announced too.
    auto connected = delegate->eventsOf("connected");
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].value, 0);
    EXPECT_EQ(delegate->states(), std::vector<std::int64_t>{ZTSessionStateDisconnected});
    // The server saw the DELETE: the session went with its only connection.
    ASSERT_TRUE(pumpUntil([this] { return controlXml(*server, "/_control/sessions")->childForName("session") == nullptr; }));
}

TEST_F(Acquisition, DisconnectWhileNotConnectedCompletesAtOnce) {
    client->disconnect();
    EXPECT_EQ(client->sessionState(), ZTSessionStateDisconnected);
    EXPECT_FALSE(client->disconnectionInProgress());
    auto states = delegate->eventsOf("state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].onMainThread);
}

TEST_F(Acquisition, AClientConnectsAgainAfterADisconnectAndKeepsCounting) {
    connectAndWaitForState();
    client->disconnectSynchronous();
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    // The framework lets go of its state separately from the client. Waiting here ensures that an
    // initialized state seen later belongs to the second session.
    ASSERT_TRUE(pumpUntil([this] { return !framework->isStateInitialized(); }));
    const std::int64_t last = client->lastSequence();
    connectAndWaitForState();
    EXPECT_TRUE(client->isConnected());
    // Strictly greater: the second session goes on from the last number instead of starting at 0
    // again.
    EXPECT_GT(client->lastSequence(), last);
}

TEST_F(Acquisition, HttpRedirectsOfTheAcquisitionPostsAreFollowed) {
    // 301, 302 and 303 come back as a GET (the server behind the proxy answers those too); 307 and 308 keep the
    // POST. Every hop stays on the given origin, so each carries the credentials.
    struct Case {
        int status;
        const char* method;
    };
    const Case cases[] = {{301, "GET"}, {302, "GET"}, {303, "GET"}, {307, "POST"}, {308, "POST"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Offset of this case in the server's running log. The first case starts at 0 and fills
        // entries 0 to 3: the POST to the address, two hops and the confirmation. The second then
        // starts at 4.
        const std::size_t before = acquisitionRequests(*server).size();
        connectAndWaitForState("&redirects=2&redirectStatus=" + std::to_string(c.status));
        const auto requests = acquisitionRequests(*server);
        ASSERT_EQ(requests.size(), before + 4);  // the address, two redirected hops, the confirmation
        EXPECT_EQ(requests[before].method, "POST");
        for (std::size_t hop = before + 1; hop <= before + 2; ++hop) {
            EXPECT_EQ(requests[hop].route, "application");
            EXPECT_EQ(requests[hop].method, c.method);
        }
        EXPECT_EQ(requests[before + 3].route, "confirmation");
        for (std::size_t i = before; i < requests.size(); ++i) EXPECT_TRUE(requests[i].authorized) << i;
        client->disconnectSynchronous();
        ASSERT_TRUE(pumpUntil([this] {
            return client->sessionState() == ZTSessionStateDisconnected && !framework->isStateInitialized();
        }));
    }
}

TEST_F(Acquisition, AnHttpRedirectToAnotherOriginGoesWithoutTheCredentials) {
    // Both requests appear in this server's log, so localhost leads back to the same server under
    // another origin. The 401 thus comes from the withheld credentials, not from a different
    // machine.
    client->connect(server->applicationURL() + "&redirects=1&redirectStatus=307&redirectHost=localhost",
                    connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), 401);
    const auto requests = acquisitionRequests(*server);
    // The refused hop ends the acquisition: no retry and no confirmation follow.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].authorized);
    EXPECT_EQ(requests[1].host.rfind("localhost:", 0), 0u) << requests[1].host;
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_FALSE(requests[1].authorized);
}

TEST_F(Acquisition, HttpRedirectsCountAgainstTheRedirectBudget) {
    // Same limit and same message as for six redirects named by a location, though these are plain
    // HTTP redirects.
    client->connect(server->applicationURL() + "&redirects=6&redirectStatus=302", connectParameters());
    ASSERT_TRUE(waitForAnnouncedState(ZTSessionStateDisconnected));
    EXPECT_EQ(delegate->states(), kFailed);
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->reason(),
              "Reached the maximum number of redirects while attempting to acquire a session!");
}

TEST_F(Acquisition, ALocationOfAHundredThousandCharactersFailsCleanly) {
    // The server names a location that long; the client reads it, follows it, and the server refuses the address.
    client->connect(server->applicationURL() + "&redirects=1&locationPadding=100000", connectParameters());
    ASSERT_TRUE(waitForAnnouncedState(ZTSessionStateDisconnected));
    EXPECT_EQ(delegate->states(), kFailed);
    EXPECT_TRUE(client->acquireException());
}

TEST_F(Acquisition, LogoutOnCloseIsKeptBackWhenTrueAndSentWhenFalse) {
    struct Case {
        const char* value;
        bool sent;
    };
    // "false" first: the client keeps a true reading until it is destroyed.
    const Case cases[] = {{"false", true}, {"true", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto parameters = connectParameters();
        parameters.set("logoutOnClose", std::string(c.value));
        // Batches of the earlier case stay in the log; searching from this index keeps its
        // ConnectSession from being taken for the new one.
        const std::size_t before = controlXml(*server, "/_control/batches")->elementsForName("batch").size();
        client->connect(server->applicationURL(), parameters);
        ASSERT_TRUE(pumpUntil([this] { return framework->isStateInitialized(); }));
        auto batches = waitForBatches(before + 1)->elementsForName("batch");
        std::shared_ptr<ZTXmlElement> connect;
        for (std::size_t i = before; i < batches.size() && !connect; ++i) {
            for (const auto& command : batches[i]->childForName("commands")->elementsForName("command"))
                if (command->getChildText("__Type") == "ConnectSession") connect = command;
        }
        ASSERT_TRUE(connect);
        EXPECT_EQ(connect->getChildText("AcceptLanguage"), "en-US");
        // A true value is left out of the command altogether rather than sent as "true"; the
        // client keeps it in its own logoutOnClose instead.
        EXPECT_EQ(connect->childForName("logoutOnClose") != nullptr, c.sent);
        if (c.sent) {
            EXPECT_EQ(connect->getChildText("logoutOnClose"), c.value);
        }
        EXPECT_EQ(client->logoutOnClose(), !c.sent);
        client->disconnectSynchronous();
        // Both conditions matter: the next case waits for the framework's state to be initialized,
        // and one left over from this session would satisfy that wait at once.
        ASSERT_TRUE(pumpUntil([this] {
            return client->sessionState() == ZTSessionStateDisconnected && !framework->isStateInitialized();
        }));
    }
}

TEST_F(Acquisition, AJSessionIdInTheAddressBecomesTheHostsSessionCookie) {
    connectAndWaitForState("&JSESSIONID=from-the-address");
    EXPECT_EQ(client->jSessionId(), "from-the-address");
    // The session part of this path is made up: the cookie belongs to the host, not to one
    // session's address.
    const std::string commandChannel = server->baseURL() + "/zentile/app/in/imageviewer/x/1";
    EXPECT_NE(client->getCookieHeaders(commandChannel).find("JSESSIONID=from-the-address"), std::string::npos);
    client->disconnectSynchronous();
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    // The cookie lasts only as long as the session; after the disconnect the same address gets
    // none.
    EXPECT_EQ(client->getCookieHeaders(commandChannel).find("JSESSIONID"), std::string::npos);
}

TEST_F(Acquisition, AFailingDelegateOrSubscriberNeverStopsTheDisconnectHalfWay) {
    connectAndWaitForState();
    auto raising = RaisingListener::create();
    // Replaces the recording delegate, so from here on the test polls the client itself instead of
    // waiting for recorded announcements.
    client->setDelegate(raising);
    client->isConnectedChanged()->addSubscriber(raising, base::Selector(&RaisingListener::onEvent));
    client->sessionStateChanged()->addSubscriber(raising, base::Selector(&RaisingListener::onEvent));
    client->disconnect();
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    EXPECT_FALSE(client->isConnected());
    EXPECT_FALSE(client->disconnectionInProgress());
    EXPECT_FALSE(client->sessionId());
    // The framework's own subscribers, behind the failing delegate, heard of the end too.
    ASSERT_TRUE(pumpUntil([this] { return !framework->isStateInitialized(); }));
    // Takes the throwing object off both events and puts the recording delegate back, so that
    // nothing after this test body meets its exceptions.
    client->isConnectedChanged()->removeSubscribersForTarget(raising.get());
    client->sessionStateChanged()->removeSubscribersForTarget(raising.get());
    client->setDelegate(delegate);
}

}  // namespace
}  // namespace zentile::test
