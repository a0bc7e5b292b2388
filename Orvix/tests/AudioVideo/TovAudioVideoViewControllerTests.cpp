// The call screen on the stand-in video-call kit: who sends when, the one remote stream it shows, how it handles
// each report of the kit, its alerts, its reconnection after failures, and its corner and frame maths with the drag
// that snaps a window into a corner. The key, the session id and the token never reach a log line or an alert.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Orvix/AudioVideo/TovAudioVideoViewController.h"
#include "CallScreenTestSupport.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "platform/base/RunLoop.h"
#include "platform/kits/VideoPictureView.h"
#include "platform/kits/VideoService.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace orvixtest {
namespace {

// These three texts are distinct and occur in no expected message, so the last test can search log
// lines and alerts for them as plain substrings.
constexpr const char* kKey = "KEY-4711";
constexpr const char* kSessionId = "SESSION-0815";
constexpr const char* kToken = "TOKEN-2342";
constexpr const char* kTitle = "Message from video session";

// The kit's service is one object shared by the whole process, so this fixture empties it on both
// sides of every test. Counts such as connectAttempts() can then be compared with absolute
// numbers.
class CallScreenTest : public CallScreenFixture {
protected:
    // The device name given here comes back as the name of the local stream and of the remote
    // picture on another screen, where the tests compare it with "Test Tablet".
    CallScreenTest() : CallScreenFixture("Test Tablet") {}
    // The screen's tests script the kit's failures: its sessions meet inside the process.
    void SetUp() override {
        service.setInProcess(true);
        service.reset();
        CallScreenFixture::SetUp();
    }
    // The base fixture goes first, while the service still runs in process. The reset then empties
    // the service, and the loop runs once more for whatever either step queued, before the
    // in-process mode is switched off.
    void TearDown() override {
        CallScreenFixture::TearDown();
        service.reset();
        settleMainLoop();
        service.setInProcess(false);
    }
    // A call screen over the viewer, connected with the test's credentials.
    std::shared_ptr<TovAudioVideoViewController> start(bool host) {
        // showCallScreen fills the fixture's screen member. Connecting finishes only through the
        // main loop, so the loop is settled here and callers see the outcome, be it a connection
        // or a refusal.
        showCallScreen(host, kKey, kSessionId, kToken);
        settleMainLoop();
        return screen;
    }
    // Ends the call and takes the screen off the viewer.
    void stop() {
        // Disconnecting comes before the dismissal, while the screen is still held. Afterwards
        // screen is null, so a test must call start() again before it uses it; the tests that loop
        // over cases rely on this pair.
        screen->disconnect();
        dismissContentViewController(*viewer, screen);
        screen.reset();
        settleMainLoop();
    }
    // Returns the texts in the order shown, counted since the last clearCalls(), and checks each
    // title on the way. Comparing the whole vector therefore also proves that no further alert
    // appeared.
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> messages;
        for (const auto& call : services->callsNamed("showModalAlert")) {
            EXPECT_EQ(call.arguments["title"].textValue(), kTitle);
            messages.push_back(call.arguments["message"].textValue());
        }
        return messages;
    }
    bool showsRemote() const { return !screen->collaboratorView()->isHidden(); }
    // An empty name stands for no subscriber, so a comparison fails with a message instead of
    // dereferencing null.
    std::string remoteName() const { return screen->subscriber() ? screen->subscriber()->view()->name() : ""; }

    kits::VideoService& service = kits::VideoService::shared();
};

TEST_F(CallScreenTest, TheHostSendsOnConnectingAParticipantOnlyOnItsButton) {
    // Both roles use the same session id, so the service is reset at the start of each round;
    // otherwise the connection count of 1 could include the earlier round.
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "participant");
        service.reset();
        start(host);
        ASSERT_TRUE(screen->session());
        EXPECT_EQ(service.connectionCount(kSessionId), 1u);
        const auto& local = screen->hostView();
        // With a host the publisher must exist as soon as the connection is settled; with a
        // participant it must not, and the publish button is offered instead of the tool strip.
        EXPECT_EQ(bool(screen->publisher()), host);
        EXPECT_EQ(local->publishButton()->isHidden(), host);
        EXPECT_EQ(local->toolView()->isHidden(), !host);
        if (!host) {
            EXPECT_TRUE(service.streamNames(kSessionId).empty()) << "a participant sends nothing by itself";
            ui::TouchSimulator(window).tapView(local->publishButton());
            settleMainLoop();
            ASSERT_TRUE(screen->publisher());
            EXPECT_TRUE(local->publishButton()->isHidden());
            EXPECT_FALSE(local->toolView()->isHidden());
        }
        // Comparing the full list shows that exactly one stream exists, whether it came from
        // connecting or from the button.
        EXPECT_EQ(service.streamNames(kSessionId), (std::vector<std::string>{"Test Tablet"}));
        EXPECT_EQ(screen->publisher()->view()->superview(), local);
        // The first check pins the numbers, the second that the window really uses them; with only
        // the second, a wrong calculation would agree with itself.
        EXPECT_EQ(screen->getViewFrame(0, false), (ui::Rect{0, 0, 120, 90}));
        EXPECT_EQ(local->frame(), screen->getViewFrame(0, false)) << "small, top left";
        EXPECT_FALSE(showsRemote());
        // The main loop is not run before the checks that follow, so disconnect() must hide both
        // windows and drop session and publisher at once. stop() then disconnects a second time,
        // which must do no harm.
        screen->disconnect();
        EXPECT_TRUE(local->isHidden());
        EXPECT_TRUE(screen->collaboratorView()->isHidden());
        EXPECT_FALSE(screen->session());
        EXPECT_FALSE(screen->publisher());
        stop();
        EXPECT_EQ(service.connectionCount(kSessionId), 0u);
    }
}

TEST_F(CallScreenTest, TheHostsAndAParticipantsScreensMeetInOneCall) {
    start(true);
    auto host = screen;
    // The second screen is built by hand because the fixture holds only one; screen keeps pointing
    // to the host's throughout.
    auto participant = TovAudioVideoViewController::create();
    participant->setIsHost(false);
    participant->view()->setFrame(viewer->view()->bounds());
    showContentViewController(*viewer, participant);
    participant->connectWithApiKey(kKey, kSessionId, kToken);
    settleMainLoop();
    EXPECT_EQ(service.connectionCount(kSessionId), 2u);
    ASSERT_TRUE(participant->subscriber()) << "the participant sees the host";
    EXPECT_EQ(participant->subscriber()->view()->name(), "Test Tablet");
    EXPECT_FALSE(participant->collaboratorView()->isHidden());
    EXPECT_FALSE(host->subscriber()) << "the participant sends nothing until its button";
    EXPECT_TRUE(host->collaboratorView()->isHidden());

    // The button belongs to the participant's own screen, which was shown last and so lies over
    // the host's in the same window.
    ui::TouchSimulator(window).tapView(participant->hostView()->publishButton());
    settleMainLoop();
    ASSERT_TRUE(host->subscriber()) << "now the host sees the participant";
    EXPECT_FALSE(host->collaboratorView()->isHidden());

    participant->disconnect();
    // The host learns of the departure through the main loop, so its window is checked only after
    // settling.
    settleMainLoop();
    EXPECT_FALSE(host->subscriber()) << "the participant left";
    EXPECT_TRUE(host->collaboratorView()->isHidden());
    EXPECT_FALSE(host->hostView()->isHidden());
    dismissContentViewController(*viewer, participant);
}

TEST_F(CallScreenTest, OnlyTheFirstStreamIsShownAndOnlyWhileItLasts) {
    // A participant's screen sends nothing here, so the streams in the session are only those of
    // the scripted guests.
    start(false);
    auto first = service.addParticipant(kSessionId, "First");
    settleMainLoop();
    EXPECT_TRUE(showsRemote());
    EXPECT_EQ(remoteName(), "First");
    // The y is the height of the root view less that of the large window, 768 - 180 = 588, the
    // same frame as getViewFrame(2, true).
    EXPECT_EQ(screen->collaboratorView()->frame(), (ui::Rect{0, 768 - 180, 240, 180})) << "large, bottom left";
    EXPECT_EQ(screen->subscriber()->view()->superview(), screen->collaboratorView());

    auto second = service.addParticipant(kSessionId, "Second");
    settleMainLoop();
    EXPECT_EQ(remoteName(), "First") << "a stream created while one is shown is ignored";
    // Second is still sending at this point, yet the screen does not fall back to it: a stream
    // passed over earlier is not remembered.
    first->leave();
    settleMainLoop();
    EXPECT_FALSE(showsRemote()) << "the shown stream has gone";
    EXPECT_FALSE(screen->subscriber());
    EXPECT_FALSE(screen->hostView()->isHidden()) << "the local window stays as it was";
    // Stopping and starting gives Second a new stream and so a new report of its creation, which
    // the screen accepts now that nothing is shown.
    second->stopPublishing();
    second->startPublishing();
    settleMainLoop();
    EXPECT_EQ(remoteName(), "Second") << "a stream created after the shown one ended is shown";
    EXPECT_TRUE(showsRemote());
}

TEST_F(CallScreenTest, EachReportOfTheKitIsHandled) {
    start(true);
    auto guest = service.addParticipant(kSessionId, "Guest");
    settleMainLoop();
    ASSERT_TRUE(screen->subscriber());
    // This is a copy of the pointer, since the subscriber that leads to the stream is dropped
    // below while the stream is still needed for its connection, for subscribing again and for the
    // expected text.
    const auto shown = screen->subscriber()->stream();
    // A connection that is not the shown stream's changes nothing; the shown stream's connection hides it.
    auto bystander = std::make_shared<kits::VideoConnection>("connection-elsewhere", "Bystander");
    // The report is called directly on the screen rather than scripted through the service. That
    // allows a connection the service has never seen, and it leaves the guest itself connected and
    // sending.
    screen->connectionDestroyed(screen->session(), bystander);
    EXPECT_TRUE(showsRemote());
    screen->streamDestroyed(screen->session(), std::make_shared<kits::VideoStream>("stream-elsewhere", bystander, "B"));
    EXPECT_TRUE(showsRemote());
    screen->connectionDestroyed(screen->session(), shown->connection());
    EXPECT_FALSE(showsRemote());
    EXPECT_FALSE(screen->subscriber());
    EXPECT_TRUE(alertMessages().empty());

    // Later failures of the publisher and of a subscriber are alerts with the screen's own texts.
    ASSERT_TRUE(service.failPublisher(screen->publisher(), {"test", 1, "camera gone", {}}));
    // The report above removed the subscriber although the guest's stream lives on, so the test
    // subscribes again to have one that can fail.
    screen->doSubscribe(shown);
    settleMainLoop();
    ASSERT_TRUE(screen->subscriber());
    ASSERT_TRUE(service.failSubscriber(screen->subscriber(), {"test", 2, "stream broken", {}}));
    settleMainLoop();
    // The kit's own texts, "camera gone" and "stream broken", must not appear; only the stream's
    // id is added to the fixed wording. The order follows the order of the failures.
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"There was an error publishing.",
                                                        "There was an error subscribing to stream " + shown->streamId()}));
    // A session failure shows nothing and connects again.
    services->clearCalls();
    // The clock is replaced before the failure so that the reconnection's wait is counted in
    // virtual time and no real second passes.
    auto clock = ui.installVirtualClock();
    service.failSessions(kSessionId, {"test", 3, "dropped", {}});
    settleMainLoop();
    EXPECT_FALSE(screen->session());
    EXPECT_TRUE(screen->hostView()->isHidden());
    EXPECT_TRUE(screen->isReconnectPending());
    // The first failure after a good connection waits one second, so advancing by exactly 1.0 must
    // be enough.
    ScopedUiState::advance(clock, 1.0);
    settleMainLoop();
    ASSERT_TRUE(screen->session());
    EXPECT_EQ(screen->session()->state(), kits::VideoSession::State::Connected);
    EXPECT_TRUE(screen->publisher()) << "the host sends again";
    EXPECT_TRUE(alertMessages().empty());
    guest.reset();
}

TEST_F(CallScreenTest, FailuresAtOnceAreAlertsWithTheKitsText) {
    const base::Error refused{"test", 9, "Refused by the service", {}};
    // Each case arms one failure before the screen starts. Publishing needs the host, because a
    // participant would not publish without its button and the armed failure would never be met.
    struct Case {
        const char* what;
        std::function<void(kits::VideoService&, const base::Error&)> script;
        bool host;
    };
    const Case cases[] = {
        {"connect", [](kits::VideoService& s, const base::Error& e) { s.failNextConnect(e); }, false},
        {"publish", [](kits::VideoService& s, const base::Error& e) { s.failNextPublish(e); }, true},
        {"subscribe", [](kits::VideoService& s, const base::Error& e) { s.failNextSubscribe(e); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.reset();
        services->clearCalls();
        c.script(service, refused);
        start(c.host);
        // Subscribing begins only when a stream appears, so this case needs a guest to reach the
        // armed failure. The remote window must stay hidden afterwards.
        if (std::string(c.what) == "subscribe") {
            service.addParticipant(kSessionId, "Guest");
            settleMainLoop();
            EXPECT_FALSE(showsRemote());
        }
        // Unlike a later failure of a publisher or subscriber, an immediate refusal shows the
        // error's text unchanged, and exactly once.
        EXPECT_EQ(alertMessages(), (std::vector<std::string>{"Refused by the service"}));
        stop();
    }
}

TEST_F(CallScreenTest, ConnectsOnlyWithAllCredentialsAndOnlyWithoutASession) {
    // The screen is created without start(), which would already connect and spoil the count of
    // zero attempts.
    screen = TovAudioVideoViewController::create();
    showContentViewController(*viewer, screen);
    // A missing value and an empty text differ: nullopt stops the call before the kit is asked,
    // whereas "" counts as given and goes on to the kit.
    screen->connectWithApiKey(kKey, std::nullopt, kToken);
    EXPECT_FALSE(screen->session());
    EXPECT_EQ(service.connectAttempts(), 0u);
    EXPECT_TRUE(alertMessages().empty()) << "missing credentials: nothing, and no alert";

    screen->connectWithApiKey("", "", "");
    EXPECT_EQ(alertMessages().size(), 1u) << "empty texts are tried, and the kit's refusal is shown";
    screen->disconnect();

    screen->connectWithApiKey(kKey, kSessionId, kToken);
    // The session exists as soon as the call returns, before the main loop has run. The second
    // call therefore meets a session that is still connecting and must leave it alone.
    const auto session = screen->session();
    ASSERT_TRUE(session);
    screen->connectWithApiKey("OTHER", "OTHER-ROOM", "OTHER");
    EXPECT_EQ(screen->session(), session) << "the old session and values are kept";
    settleMainLoop();
    EXPECT_EQ(service.connectionCount(kSessionId), 1u);
    EXPECT_EQ(service.connectionCount("OTHER-ROOM"), 0u);
}

// start() makes attempt 1. The dropped session is failure 1 and waits 1 s; attempts 2 to 5 then
// fail in turn, with waits of 2, 4 and 8 s between them. Attempt 5 brings failure 5, which ends
// the series, so there are five attempts in all.
TEST_F(CallScreenTest, ReconnectsAfterGrowingWaitsAndGivesUpAfterFiveFailuresInARow) {
    auto clock = ui.installVirtualClock();
    start(false);
    const base::Error dropped{"test", 3, "The line dropped", {}};
    const double waits[] = {1, 2, 4, 8};
    for (double wait : waits) {
        SCOPED_TRACE(wait);
        service.failNextConnect(dropped, false);  // the reconnection fails too, later
        // Only the first round has a live session to drop. In later rounds the failure has already
        // come from the connection armed in the round before.
        if (screen->session()) service.failSessions(kSessionId, dropped);
        settleMainLoop();
        ASSERT_TRUE(screen->isReconnectPending());
        const std::size_t attempts = service.connectAttempts();
        // The two steps bracket the wait: for 4 s the clock stands at 3.99 with no new attempt,
        // then at 4.01 with exactly one.
        ScopedUiState::advance(clock, wait - 0.01);
        settleMainLoop();
        EXPECT_EQ(service.connectAttempts(), attempts) << "not before the wait";
        ScopedUiState::advance(clock, 0.02);
        settleMainLoop();
        EXPECT_EQ(service.connectAttempts(), attempts + 1);
    }
    EXPECT_EQ(screen->consecutiveFailures(), 5);
    EXPECT_FALSE(screen->isReconnectPending()) << "the fifth failure ends the attempts";
    // Five failures lead to a single alert, not one for each.
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"The line dropped"}));
    // Sixty seconds would cover a further doubled wait of 16 s, so the unchanged count shows that
    // nothing is scheduled any more.
    ScopedUiState::advance(clock, 60);
    settleMainLoop();
    EXPECT_EQ(service.connectAttempts(), 5u);

    // A successful connection starts the count again, and a stop cancels a waiting reconnection.
    screen->disconnect();
    screen->connectWithApiKey(kKey, kSessionId, kToken);
    settleMainLoop();
    EXPECT_EQ(screen->consecutiveFailures(), 0);
    service.failSessions(kSessionId, dropped);
    settleMainLoop();
    EXPECT_EQ(screen->consecutiveFailures(), 1);
    screen->disconnect();
    // The cancelled wait would have been 1 s, so after 5 s a surviving timer would have created a
    // session.
    ScopedUiState::advance(clock, 5);
    settleMainLoop();
    EXPECT_FALSE(screen->session());
}

TEST_F(CallScreenTest, CornersAndFramesOfTheRootView) {
    screen = TovAudioVideoViewController::create();
    screen->view()->setFrame({0, 0, 1024, 768});
    struct Point {
        ui::Point point;
        unsigned long corner;
    };
    // A point counts as right or lower only when it is strictly past the middle: right adds 1 and
    // lower adds 2. The exact middle (512, 384) is corner 0, while (512.5, 384.5) is 1 + 2 = 3.
    for (const Point& p : {Point{{512, 384}, 0}, Point{{0, 0}, 0}, Point{{512.5, 384}, 1}, Point{{512, 384.5}, 2},
                           Point{{512.5, 384.5}, 3}, Point{{1000, 10}, 1}, Point{{10, 760}, 2}, Point{{1000, 760}, 3}})
        EXPECT_EQ(screen->getViewQuadrant(p.point), p.corner) << p.point.x << ", " << p.point.y;
    struct Frame {
        unsigned long corner;
        bool large;
        ui::Rect frame;
    };
    // Right and bottom corners subtract the window's size from the root view's: small gives 1024 -
    // 120 = 904 and 768 - 90 = 678, large gives 784 and 588. An unknown corner such as 9 falls
    // back to the top left.
    for (const Frame& f : {Frame{0, false, {0, 0, 120, 90}}, Frame{1, false, {904, 0, 120, 90}},
                           Frame{2, false, {0, 678, 120, 90}}, Frame{3, false, {904, 678, 120, 90}},
                           Frame{0, true, {0, 0, 240, 180}}, Frame{1, true, {784, 0, 240, 180}},
                           Frame{2, true, {0, 588, 240, 180}}, Frame{3, true, {784, 588, 240, 180}},
                           Frame{9, true, {0, 0, 240, 180}}})
        EXPECT_EQ(screen->getViewFrame(f.corner, f.large), f.frame) << f.corner << (f.large ? " large" : " small");
}

TEST_F(CallScreenTest, ADragSnapsTheWindowIntoTheCornerOfItsCentre) {
    auto clock = ui.installVirtualClock();
    start(true);
    const auto& local = screen->hostView();
    ScopedUiState::advance(clock, 1);  // the first layout's animation
    struct Case {
        ui::Point to;  // where the window's centre ends
        unsigned long corner;
    };
    // The cases build on each other, as each drag starts in the corner where the last one ended.
    // The first two lie one point apart, around the middle of the root view.
    for (const Case& c : {Case{{513, 385}, 3}, Case{{512, 384}, 0}, Case{{900, 100}, 1}, Case{{100, 700}, 2},
                          Case{{60, 45}, 0}}) {
        SCOPED_TRACE(std::to_string(c.to.x) + ", " + std::to_string(c.to.y));
        ui::TouchSimulator touches(window);
        const ui::Point from = local->center();
        // In a small window the centre is 45 points down. The strip covers 60 to 90 in the upper
        // corners and 0 to 30 in the lower ones, so the centre misses it in all four.
        const ui::Point grab = from;  // on the picture, between the strip and the far edge
        ASSERT_EQ(window->hitTest(grab, nullptr), screen->publisher()->view());
        auto finger = touches.touchDown(grab);
        // Several small moves are needed to tell a step from a total. Were the whole movement
        // since the touch added at each event, eight steps would carry the window 36/8 = 4.5 times
        // too far.
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            touches.touchMove(finger, {grab.x + (c.to.x - from.x) * i / steps, grab.y + (c.to.y - from.y) * i / steps});
        EXPECT_NEAR(local->center().x, c.to.x, 1e-9) << "each event moves the window by the movement since the last";
        EXPECT_NEAR(local->center().y, c.to.y, 1e-9);
        touches.touchUp(finger);
        EXPECT_EQ(local->quadrant(), c.corner);
        // The frame already has its final value when the finger lifts; the clock is then advanced
        // so that the next drag does not start during an animation.
        EXPECT_EQ(local->frame(), screen->getViewFrame(c.corner, false));
        ScopedUiState::advance(clock, 1);
    }
    // The remote window's resize button switches it between its sizes in its corner.
    auto guest = service.addParticipant(kSessionId, "Guest");
    settleMainLoop();
    const auto& remote = screen->collaboratorView();
    ui::TouchSimulator(window).tapView(remote->resizeButton());
    EXPECT_FALSE(remote->isLarge());
    // The window keeps to its corner while it shrinks, so its lower edge stays at 768 and the y
    // moves from 588 to 678.
    EXPECT_EQ(remote->frame(), (ui::Rect{0, 768 - 90, 120, 90}));
    EXPECT_EQ(screen->subscriber()->view()->frame(), (ui::Rect{0, 0, 120, 90})) << "the picture fills the window";
    ScopedUiState::advance(clock, 1);
    ui::TouchSimulator(window).tapView(remote->resizeButton());
    EXPECT_EQ(remote->frame(), (ui::Rect{0, 768 - 180, 240, 180}));
}

TEST_F(CallScreenTest, CredentialsNeverReachALogLineOrAnAlert) {
    // The capture starts before the first connection, so the log lines of a refusal, a connection,
    // a subscription, a dropped session and a reconnection are all searched.
    LogCapture log;
    auto clock = ui.installVirtualClock();
    service.failNextConnect({"test", 1, "first refusal", {}});
    start(true);
    screen->disconnect();
    screen->connectWithApiKey(kKey, kSessionId, kToken);
    settleMainLoop();
    auto guest = service.addParticipant(kSessionId, "Guest");
    settleMainLoop();
    service.failSessions(kSessionId, {"test", 2, "dropped", {}});
    settleMainLoop();
    // The good connection has set the failure count back, so the wait is 1 s and two seconds
    // surely include the reconnection.
    ScopedUiState::advance(clock, 2);
    settleMainLoop();
    std::vector<std::string> texts = log.lines();
    for (const auto& message : alertMessages()) texts.push_back(message);
    // Without this check the test would also pass if nothing had been logged at all.
    ASSERT_FALSE(log.lines().empty());
    for (const auto& text : texts)
        for (const char* secret : {kKey, kSessionId, kToken}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

}  // namespace
}  // namespace orvixtest
