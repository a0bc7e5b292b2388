// The stand-in video-call kit on its own: sessions of one id meet, their reports come later and in order, calls
// that cannot be carried out fail at once, scripted failures come at once or later, and nothing of the key, the
// session id or the token shows in a description or an error; a plain ws:// address of another machine is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/kits/VideoKitEngine.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoPublisher.h"
#include "platform/kits/VideoService.h"
#include "platform/kits/VideoSession.h"
#include "platform/kits/VideoSubscriber.h"
#include "support/MainLoopSettling.h"

namespace {

using kits::VideoSession;

// Records every report as one line: "connected", "stream <name>", "-stream <name>", "connection", "-connection",
// "failed <text>", "disconnected", "subscribed <name>", "subscribe failed <text>", "publish failed <text>".
class Recorder : public kits::VideoSessionDelegate,
                 public kits::VideoPublisherDelegate,
                 public kits::VideoSubscriberDelegate {
public:
    // The three delegate roles write into one list, so a test checks the order between session,
    // publisher and subscriber reports as well as their texts.
    void sessionDidConnect(const std::shared_ptr<VideoSession>&) override { reports.push_back("connected"); }
    void sessionDidDisconnect(const std::shared_ptr<VideoSession>&) override { reports.push_back("disconnected"); }
    void sessionDidFailWithError(const std::shared_ptr<VideoSession>&, const base::Error& error) override {
        reports.push_back("failed " + error.localizedDescription);
    }
    void streamCreated(const std::shared_ptr<VideoSession>&, const std::shared_ptr<kits::VideoStream>& stream) override {
        reports.push_back("stream " + stream->name());
        // Kept because a test subscribes with the stream object it was told of. Streams that end
        // stay in the list, so back() is the last one announced, not necessarily one still being
        // sent.
        streams.push_back(stream);
    }
    void streamDestroyed(const std::shared_ptr<VideoSession>&, const std::shared_ptr<kits::VideoStream>& stream) override {
        reports.push_back("-stream " + stream->name());
    }
    void connectionCreated(const std::shared_ptr<VideoSession>&, const std::shared_ptr<kits::VideoConnection>&) override {
        reports.push_back("connection");
    }
    void connectionDestroyed(const std::shared_ptr<VideoSession>&, const std::shared_ptr<kits::VideoConnection>&) override {
        reports.push_back("-connection");
    }
    void publisherDidFailWithError(const std::shared_ptr<kits::VideoPublisher>&, const base::Error& error) override {
        reports.push_back("publish failed " + error.localizedDescription);
    }
    void subscriberDidConnectToStream(const std::shared_ptr<kits::VideoSubscriber>& subscriber) override {
        // The name is read through the subscriber, so its stream must still be there when this
        // report arrives.
        reports.push_back("subscribed " + subscriber->stream()->name());
    }
    void subscriberDidFailWithError(const std::shared_ptr<kits::VideoSubscriber>&, const base::Error& error) override {
        reports.push_back("subscribe failed " + error.localizedDescription);
    }

    std::vector<std::string> reports;
    std::vector<std::shared_ptr<kits::VideoStream>> streams;
};

using testsupport::settleMainLoop;

// Each test gets a service that is reset and meets in-process. The service is one shared object
// for the whole process, so whatever a test left in it would otherwise reach the next one.
class VideoKitTest : public ::testing::Test {
protected:
    // These tests script the kit's failures: its sessions meet inside the process.
    void SetUp() override {
        service.setInProcess(true);
        service.reset();
    }
    void TearDown() override {
        // The loop is settled after the reset, so work still queued runs here rather than inside
        // the next test, and the mode is switched back only when that is done.
        service.reset();
        settleMainLoop();
        service.setInProcess(false);
    }
    // Connects and settles, so on return the recorder already holds "connected" and whatever the
    // room reported to a joiner. The check is an EXPECT because gtest's ASSERT cannot be used in a
    // function that returns a value; the session is returned even when connecting failed. The
    // caller must keep it, since a session let go leaves its room.
    std::shared_ptr<VideoSession> connected(const std::shared_ptr<Recorder>& recorder, const std::string& id = "room") {
        auto session = VideoSession::create("KEY-1", id, recorder);
        base::Error error;
        EXPECT_TRUE(session->connectWithToken("TOKEN-1", &error)) << error.localizedDescription;
        settleMainLoop();
        return session;
    }

    kits::VideoService& service = kits::VideoService::shared();
};

// Follows one call through both recorders: the host joins and publishes, a guest joins and
// subscribes, then the host leaves. Settling the main loop between the steps separates what a call
// changes at once from what arrives as a report.
TEST_F(VideoKitTest, TwoSessionsMeetAndSeeWhatTheOtherSendsAndEnds) {
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    auto a = VideoSession::create("KEY-1", "room", first);
    ASSERT_TRUE(a->connectWithToken("TOKEN-1"));
    // A true result means only that the attempt was accepted. The state stays Connecting until the
    // loop has run.
    EXPECT_EQ(a->state(), VideoSession::State::Connecting);
    EXPECT_TRUE(first->reports.empty()) << "reports come in a later pass";
    settleMainLoop();
    EXPECT_EQ(first->reports, (std::vector<std::string>{"connected"}));
    auto camera = kits::VideoPublisher::create(first, "Host iPad");
    ASSERT_TRUE(a->publish(camera));
    // Publishing gives the camera its stream within the call, without a pass of the loop, unlike
    // connecting and subscribing.
    ASSERT_TRUE(camera->stream());
    EXPECT_EQ(camera->session(), a);

    auto b = connected(second);
    EXPECT_EQ(second->reports, (std::vector<std::string>{"connected", "connection", "stream Host iPad"}))
        << "the joiner hears of the members and streams already there";
    // The host hears of the guest's connection but never of its own stream: there is no "stream
    // Host iPad" in its list.
    EXPECT_EQ(first->reports, (std::vector<std::string>{"connected", "connection"}));
    // Counts are kept per session id, so a room nobody joined has zero.
    EXPECT_EQ(service.connectionCount("room"), 2u);
    EXPECT_EQ(service.connectionCount("other"), 0u);

    ASSERT_EQ(second->streams.size(), 1u);
    auto subscriber = kits::VideoSubscriber::create(second->streams[0], second);
    // Accepted is not yet connected: until the loop runs, the subscriber's view shows that it is
    // waiting.
    ASSERT_TRUE(b->subscribe(subscriber));
    EXPECT_FALSE(subscriber->isConnected());
    EXPECT_EQ(subscriber->view()->look(), kits::VideoPictureView::Look::Waiting);
    settleMainLoop();
    EXPECT_TRUE(subscriber->isConnected());
    EXPECT_EQ(subscriber->view()->look(), kits::VideoPictureView::Look::Live);
    EXPECT_EQ(subscriber->view()->name(), "Host iPad");
    EXPECT_EQ(second->reports.back(), "subscribed Host iPad");

    // Only the host leaves. The guest makes no call here, so everything that changes on its side
    // comes from the service's reports.
    ASSERT_TRUE(a->disconnect());
    settleMainLoop();
    EXPECT_EQ(first->reports.back(), "disconnected");
    // The order matters to a delegate: the stream's end is told before the end of the connection
    // that sent it.
    EXPECT_EQ(second->reports, (std::vector<std::string>{"connected", "connection", "stream Host iPad",
                                                         "subscribed Host iPad", "-stream Host iPad", "-connection"}));
    EXPECT_FALSE(subscriber->isConnected());
    EXPECT_EQ(subscriber->view()->look(), kits::VideoPictureView::Look::Ended);
    EXPECT_FALSE(camera->stream()) << "a disconnected session sends nothing";
    EXPECT_TRUE(b->streams().empty());
    // The guest's own connection survives the host's leaving, so one of the two remains.
    EXPECT_EQ(service.connectionCount("room"), 1u);
}

// Refusals are answered through the return value and the error argument alone. One recorder serves
// every session here, so a refusal that also reached the delegate would show in the list compared
// at the end.
TEST_F(VideoKitTest, CallsThatCannotBeCarriedOutFailAtOnceAndReportNothing) {
    auto recorder = std::make_shared<Recorder>();
    struct Case {
        const char* what;
        std::string key, id, token;
        long long code;
    };
    // Each case leaves exactly one of the three parts empty. A missing session id has its own
    // code, while a missing key and a missing token share the authorization one.
    for (const Case& c : {Case{"no session id", "KEY-1", "", "TOKEN-1", kits::VideoKitErrorInvalidSessionId},
                          Case{"no key", "", "room", "TOKEN-1", kits::VideoKitErrorAuthorizationFailure},
                          Case{"no token", "KEY-1", "room", "", kits::VideoKitErrorAuthorizationFailure}}) {
        auto session = VideoSession::create(c.key, c.id, recorder);
        base::Error error;
        EXPECT_FALSE(session->connectWithToken(c.token, &error)) << c.what;
        EXPECT_EQ(error.code, c.code) << c.what;
        // A refused attempt must not leave the session Connecting, or it would block a later try.
        EXPECT_EQ(session->state(), VideoSession::State::Disconnected) << c.what;
    }
    // This session is complete but not connected yet, so publishing and disconnecting both have
    // nothing to act on.
    auto session = VideoSession::create("KEY-1", "room", recorder);
    auto camera = kits::VideoPublisher::create(recorder, "me");
    base::Error error;
    EXPECT_FALSE(session->publish(camera, &error));
    EXPECT_EQ(error.code, kits::VideoKitErrorNotConnected);
    EXPECT_FALSE(session->disconnect(&error));
    EXPECT_EQ(error.code, kits::VideoKitErrorNotConnected);
    ASSERT_TRUE(session->connectWithToken("TOKEN-1"));
    // The first attempt is still under way, as the loop has not run since. Connecting already
    // counts as connected for a second call.
    EXPECT_FALSE(session->connectWithToken("TOKEN-1", &error));
    EXPECT_EQ(error.code, kits::VideoKitErrorAlreadyConnected);
    settleMainLoop();
    ASSERT_TRUE(session->publish(camera));
    // The same publisher cannot be published twice while its first publishing stands.
    EXPECT_FALSE(session->publish(camera, &error));
    EXPECT_EQ(error.code, kits::VideoKitErrorAlreadyPublishing);
    // Its own stream, and one of another room, cannot be subscribed.
    auto elsewhere = service.addParticipant("another room", "Far away");
    // Both streams exist and are being sent, yet neither can be had from this session, and both
    // get the code for a stream not found.
    for (const auto& stream : {camera->stream(), elsewhere->stream()}) {
        EXPECT_FALSE(session->subscribe(kits::VideoSubscriber::create(stream, recorder), &error));
        EXPECT_EQ(error.code, kits::VideoKitErrorStreamNotFound);
    }
    settleMainLoop();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"connected"}));
    // Refused attempts count too: three from the cases, the accepted one and its repeat make five.
    EXPECT_EQ(service.connectAttempts(), 5u);
}

// Each script is tried in both forms for connecting, publishing and subscribing. With the error
// alone the call itself returns false; with false as second argument the call succeeds and the
// failure comes as a report. failPublisher, failSubscriber and failSessions then break what is
// already running.
TEST_F(VideoKitTest, ScriptedFailuresComeAtOnceOrLater) {
    auto recorder = std::make_shared<Recorder>();
    const base::Error refused{"test", 42, "Refused by the test", {}};
    base::Error error;

    auto session = VideoSession::create("KEY-1", "room", recorder);
    service.failNextConnect(refused);
    EXPECT_FALSE(session->connectWithToken("TOKEN-1", &error));
    // The caller gets the scripted error whole, not a code made from it.
    EXPECT_EQ(error, refused);
    service.failNextConnect(refused, false);
    EXPECT_TRUE(session->connectWithToken("TOKEN-1", &error));
    settleMainLoop();
    // One line for two failures: the one returned by the call is not reported again, only the late
    // one is.
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"failed Refused by the test"}));
    EXPECT_EQ(session->state(), VideoSession::State::Disconnected);
    // An attempt that failed late must not stay behind as a member of the room.
    EXPECT_EQ(service.connectionCount("room"), 0u);

    // Cleared so that the list compared at the end starts with the successful connection.
    recorder->reports.clear();
    ASSERT_TRUE(session->connectWithToken("TOKEN-1")) << "a script is for one call";
    settleMainLoop();
    auto camera = kits::VideoPublisher::create(recorder, "me");
    service.failNextPublish(refused);
    EXPECT_FALSE(session->publish(camera, &error));
    service.failNextPublish(refused, false);
    // Accepted now and failed in a later pass, after which the camera has no stream.
    EXPECT_TRUE(session->publish(camera, &error));
    settleMainLoop();
    EXPECT_FALSE(camera->stream());
    // Neither kind of failure uses the publisher up: the same camera is published again.
    ASSERT_TRUE(session->publish(camera));
    settleMainLoop();
    // Breaks a publisher that is already sending, which no script for the next call could do.
    ASSERT_TRUE(service.failPublisher(camera, refused));
    settleMainLoop();
    EXPECT_FALSE(camera->stream());

    auto guest = service.addParticipant("room", "Guest");
    settleMainLoop();
    ASSERT_FALSE(recorder->streams.empty());
    // The guest's stream, announced while the loop settled, is what the subscriptions below ask
    // for.
    service.failNextSubscribe(refused);
    EXPECT_FALSE(session->subscribe(kits::VideoSubscriber::create(recorder->streams.back(), recorder), &error));
    service.failNextSubscribe(refused, false);
    auto late = kits::VideoSubscriber::create(recorder->streams.back(), recorder);
    EXPECT_TRUE(session->subscribe(late));
    settleMainLoop();
    EXPECT_FALSE(late->isConnected());
    // A fresh subscriber for the same stream: the failure of the one before does not spoil the
    // stream for others.
    auto subscriber = kits::VideoSubscriber::create(recorder->streams.back(), recorder);
    ASSERT_TRUE(session->subscribe(subscriber));
    settleMainLoop();
    ASSERT_TRUE(service.failSubscriber(subscriber, refused));
    settleMainLoop();
    EXPECT_FALSE(subscriber->isConnected());

    // Returns how many members it failed: this session and the guest.
    EXPECT_EQ(service.failSessions("room", {"test", 7, "The line dropped", {}}), 2u) << "the participant too";
    settleMainLoop();
    EXPECT_EQ(session->state(), VideoSession::State::Disconnected);
    EXPECT_FALSE(guest->isConnected());
    // The two publish failures are the late one and the broken publisher, and the two subscribe
    // failures likewise. The refusals returned at once left no line, and "subscribed Guest"
    // belongs to the subscriber that was broken afterwards.
    EXPECT_EQ(recorder->reports,
              (std::vector<std::string>{"connected", "publish failed Refused by the test", "publish failed Refused by the test",
                                        "connection", "stream Guest", "subscribe failed Refused by the test",
                                        "subscribed Guest", "subscribe failed Refused by the test",
                                        "failed The line dropped"}));
}

// Covers the two ways out of a room, a call to disconnect and the release of the session object,
// and what becomes of reports that are still queued then.
TEST_F(VideoKitTest, ReportsOnTheirWayToASessionThatHasLeftAreDropped) {
    auto recorder = std::make_shared<Recorder>();
    auto session = connected(recorder);
    // The guest comes, stops and leaves without a pass of the loop in between, so nothing about it
    // has been delivered when the session disconnects.
    auto guest = service.addParticipant("room", "Guest");
    guest->stopPublishing();
    guest->leave();
    ASSERT_TRUE(session->disconnect());
    settleMainLoop();
    // Of all that was queued, only the session's own end gets through.
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"connected", "disconnected"}));

    // A session let go while connected leaves its room, and the others see it go.
    auto watcher = std::make_shared<Recorder>();
    // Held in a variable although it is not used again, because letting it go would take the
    // watcher out of the room.
    auto watching = connected(watcher);
    {
        // All three objects end with this block, and nobody calls disconnect or stops the camera.
        auto other = std::make_shared<Recorder>();
        auto leaving = connected(other);
        auto camera = kits::VideoPublisher::create(other, "Leaving");
        ASSERT_TRUE(leaving->publish(camera));
        settleMainLoop();
    }
    settleMainLoop();
    EXPECT_EQ(watcher->reports,
              (std::vector<std::string>{"connected", "connection", "stream Leaving", "-stream Leaving", "-connection"}));
    // Only the watcher is left: the first session disconnected and the other was released.
    EXPECT_EQ(service.connectionCount("room"), 1u);
}

// Collects the texts of each stage: before connecting, after a refusal, while connecting and once
// connected. The values are distinctive words, so a plain search finds them anywhere in a text.
TEST_F(VideoKitTest, SecretsNeverShowInDescriptionsOrErrors) {
    auto recorder = std::make_shared<Recorder>();
    auto session = VideoSession::create("SECRET-KEY", "SECRET-ROOM", recorder);
    std::vector<std::string> texts{session->description()};
    base::Error error;
    // The empty token provokes an error from a session that already knows the key and the id.
    session->connectWithToken("", &error);
    texts.push_back(error.localizedDescription);
    session->connectWithToken("SECRET-TOKEN", &error);
    texts.push_back(session->description());
    settleMainLoop();
    texts.push_back(session->description());
    // The id can be compared without being shown, so a caller has no need to read it out of a
    // description.
    EXPECT_TRUE(session->hasSessionId("SECRET-ROOM"));
    for (const auto& text : texts)
        for (const char* secret : {"SECRET-KEY", "SECRET-ROOM", "SECRET-TOKEN"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

// The key's address carries the key, the session id and the token in the session's first message: in the clear only
// to this machine.
TEST(VideoServiceAddressTest, APlainAddressIsTakenOnlyForThisMachine) {
    ::unsetenv("ZT_VIDEO_SERVICE_URL");
    // The url is what the key must yield, unchanged to the letter; without one, the key must yield
    // no address.
    struct Case {
        const char* key;
        std::optional<std::string> url;
    };
    for (const Case& c : {Case{"K@ws://127.0.0.1:4000/video", "ws://127.0.0.1:4000/video"},
                          Case{"K@ws://127.8.9.10/video", "ws://127.8.9.10/video"},
                          Case{"K@ws://[::1]:4000/video", "ws://[::1]:4000/video"},
                          Case{"K@ws://LocalHost:4000/video", "ws://LocalHost:4000/video"},
                          Case{"K@wss://video.example.org/video", "wss://video.example.org/video"},
                          Case{"K@ws://video.example.org/video", std::nullopt},
                          Case{"K@ws://10.0.0.7:4000/video", std::nullopt},
                          Case{"K@ws://127.0.0.1.example.org/video", std::nullopt},
                          Case{"K@ws://127.0.0.1@video.example.org/video", std::nullopt},
                          Case{"K@ws://[::2]/video", std::nullopt},
                          Case{"K", std::nullopt}}) {
        std::string refusal;
        EXPECT_EQ(kits::VideoKitEngine::serviceURL(c.key, &refusal), c.url) << c.key;
        // A reason is given exactly when there is no address, also for the bare "K" that names
        // none.
        EXPECT_EQ(refusal.empty(), c.url.has_value()) << c.key;
    }
}

TEST_F(VideoKitTest, ARefusedAddressFailsTheSessionWithItsReason) {
    ::unsetenv("ZT_VIDEO_SERVICE_URL");
    // Undoes the fixture's in-process mode, so that the address in the key counts.
    service.setInProcess(false);
    auto recorder = std::make_shared<Recorder>();
    auto session = VideoSession::create("KEY-1@ws://video.example.org/video", "room", recorder);
    base::Error error;
    // The call itself succeeds. The refused address comes as a report in a later pass, so a caller
    // must not take the true result for a connection.
    EXPECT_TRUE(session->connectWithToken("TOKEN-1", &error)) << error.localizedDescription;
    settleMainLoop();
    EXPECT_EQ(recorder->reports, (std::vector<std::string>{"failed The video service's address is not secure."}));
    EXPECT_EQ(session->state(), VideoSession::State::Disconnected);
}

}  // namespace
