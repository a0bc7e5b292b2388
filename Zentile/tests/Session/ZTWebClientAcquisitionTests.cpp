// Acquisition, session states and disconnect against the reference server.
#include <gtest/gtest.h>

#include "Session/SessionTestSupport.h"
#include "Session/ZTSessionAddress.h"

namespace zentile::test {
namespace {

using Acquisition = SessionTest;

std::vector<std::int64_t> kConnected = {ZTSessionStateConnecting, ZTSessionStateConnected};
std::vector<std::int64_t> kFailed = {ZTSessionStateConnecting, ZTSessionStateFailed, ZTSessionStateDisconnected};

TEST_F(Acquisition, ConnectsOnTheMainThreadAndNamesTheSessionAfterItsConnection) {
    client->connect(server->applicationURL(), connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateConnected; }));
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(delegate->states(), kConnected);
    // Connection and its states on the main thread; "connected" before the state becomes 3.
    std::vector<std::string> order;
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
    const int number = std::stoi(connection->attributeForName("number")->stringValue().value_or("-1"));
    ASSERT_TRUE(client->sessionId());
    EXPECT_EQ(client->sessionId()->stringValue(), connection->attributeForName("sessionId")->stringValue());
    EXPECT_TRUE(client->sessionId()->isEqual(ZTWebClient::makeSessionId(number).get()));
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
    EXPECT_EQ(connect->getChildText("sequence"), std::to_string(0));
}

TEST_F(Acquisition, FollowsRedirectsAndKeepsTheConnectParameters) {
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
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    EXPECT_EQ(delegate->states(), kFailed);
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->reason(),
              "Reached the maximum number of redirects while attempting to acquire a session!");
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), -1);
}

TEST_F(Acquisition, ARefusalWithABodyIsAFailureCarryingTheStatus) {
    ASSERT_EQ(server->control("POST", "/_control/acquire?fail=503&failBody=Too%20many%20users").status, 200);
    client->connect(server->applicationURL(), connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    EXPECT_EQ(delegate->states(), kFailed);
    // Failures are announced on the queue that met them, not on the main thread.
    auto states = delegate->eventsOf("state");
    EXPECT_TRUE(states[0].onMainThread);
    EXPECT_FALSE(states[1].onMainThread);
    EXPECT_FALSE(states[2].onMainThread);
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), 503);
    EXPECT_NE(client->acquireException()->reason().find("Too many users"), std::string::npos);
    EXPECT_FALSE(client->isConnected());
}

TEST_F(Acquisition, AnAnswerWithoutLocationOrBodyFailsInsteadOfWaitingForEver) {
    ASSERT_EQ(server->control("POST", "/_control/acquire?location=none").status, 200);
    client->connect(server->applicationURL(), connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    EXPECT_EQ(delegate->states(), kFailed);
    ASSERT_TRUE(client->acquireException());
    EXPECT_EQ(client->acquireException()->userInfo()["ErrorCode"].integerValue(), -1);
}

TEST_F(Acquisition, ALocationInTheBodyAloneIsFollowed) {
    connectAndWaitForState("&location=body&redirects=1");
    EXPECT_EQ(delegate->states(), kConnected);
}

TEST_F(Acquisition, ATransportErrorNamesItselfInTheFailure) {
    const std::string address = server->applicationURL();
    server->stop();
    client->connect(address, connectParameters());
    ASSERT_TRUE(pumpUntil([this] { return client->sessionState() == ZTSessionStateDisconnected; }));
    EXPECT_EQ(delegate->states(), kFailed);
    ASSERT_TRUE(client->acquireException());
    EXPECT_FALSE(client->acquireException()->reason().empty());
    EXPECT_NE(client->acquireException()->userInfo()["ErrorCode"].integerValue(), 0);
}

TEST_F(Acquisition, AShareAddressIsRefusedByConnectOnTheCallersThread) {
    client->connect(server->baseURL() + "/zentile/share/0123456789abcdef0123456789abcdef0123");
    EXPECT_EQ(client->sessionState(), ZTSessionStateDisconnected);
    EXPECT_EQ(delegate->states(), kFailed);
    for (const auto& event : delegate->eventsOf("state")) EXPECT_TRUE(event.onMainThread);
    ASSERT_TRUE(client->acquireException());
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
    delegate->clear();
    client->disconnectSynchronous();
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
    ASSERT_TRUE(pumpUntil([this] { return !framework->isStateInitialized(); }));
    const std::int64_t last = client->lastSequence();
    connectAndWaitForState();
    EXPECT_TRUE(client->isConnected());
    EXPECT_GT(client->lastSequence(), last);
}

}  // namespace
}  // namespace zentile::test
