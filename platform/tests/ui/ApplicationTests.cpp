/*
 * Drives an application object by hand through launch, background, foreground and termination and
 * compares what it reports. Two records are kept: the delegate writes its callbacks to a log, and
 * observers on the notification center collect notification names. Background time is tested on a
 * virtual clock, touches through a simulator on the key window. The fixture installs a fresh
 * shared application for each test and removes its observers afterwards.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Event.h"
#include "platform/ui/TouchSimulator.h"

namespace {

using namespace ui;
using Log = std::vector<std::string>;

// Writes one word per callback, so a whole life cycle can be compared as a single list, order
// included. Both callbacks that return a bool answer true, which the tests see as the result of
// finishLaunching and deliverURL.
class RecordingDelegate : public base::Object, public ApplicationDelegate {
public:
    static std::shared_ptr<RecordingDelegate> create() { return std::shared_ptr<RecordingDelegate>(new RecordingDelegate); }
    bool applicationDidFinishLaunchingWithOptions(Application&, const base::Dictionary& options) override {
        log.push_back(options.contains(ApplicationLaunchOptionsURLKey) ? "launched with URL" : "launched");
        return true;
    }
    bool applicationOpenURL(Application&, const std::string& url, const base::Dictionary&) override {
        log.push_back("open " + url);
        return true;
    }
    void applicationDidBecomeActive(Application&) override { log.push_back("active"); }
    void applicationWillResignActive(Application&) override { log.push_back("resign"); }
    void applicationDidEnterBackground(Application&) override { log.push_back("background"); }
    void applicationWillEnterForeground(Application&) override { log.push_back("foreground"); }
    void applicationWillTerminate(Application&) override { log.push_back("terminate"); }
    void applicationDidReceiveMemoryWarning(Application&) override { log.push_back("memory"); }
    Log log;
};

// An application object that watches every touch event, as an idle timer would.
class WatchingApplication : public Application {
public:
    static std::shared_ptr<WatchingApplication> create() {
        return std::shared_ptr<WatchingApplication>(new WatchingApplication);
    }
    // Hands the event on first and then counts it; without the call to the base class the event
    // would stop here.
    void sendEvent(const Event& event) override {
        Application::sendEvent(event);
        ++events;
    }
    int events = 0;
};

class ApplicationTest : public uitest::ToolkitTest {
protected:
    // The shared application is replaced after the base set-up. All observers are registered under
    // the delegate, so one call can remove them again.
    void SetUp() override {
        ToolkitTest::SetUp();
        app = WatchingApplication::create();
        Application::setSharedApplication(app);
        delegate = RecordingDelegate::create();
        app->setDelegate(delegate);
        for (const char* name : {ApplicationDidBecomeActiveNotification, ApplicationWillResignActiveNotification,
                                 ApplicationDidEnterBackgroundNotification, ApplicationWillEnterForegroundNotification,
                                 ApplicationWillTerminateNotification, ApplicationDidReceiveMemoryWarningNotification})
            base::NotificationCenter::defaultCenter()->addObserver(delegate, name, app.get(), [this](const base::Notification& n) {
                notes.push_back(n.name);
            });
    }
    // The observer blocks capture this fixture, so they have to be gone before it is destroyed.
    void TearDown() override {
        base::NotificationCenter::defaultCenter()->removeObserver(delegate.get());
        ToolkitTest::TearDown();
    }
    std::shared_ptr<WatchingApplication> app;
    std::shared_ptr<RecordingDelegate> delegate;
    std::vector<std::string> notes;
};

TEST_F(ApplicationTest, LifecycleEventsReachTheDelegateThenTheNotificationCenter) {
    EXPECT_TRUE(app->finishLaunching());
    EXPECT_EQ(app->applicationState(), ApplicationState::Active);
    // One call from the active state reports two steps, resign and then background.
    app->enterBackground();
    EXPECT_EQ(app->applicationState(), ApplicationState::Background);
    app->enterBackground();  // already there: nothing
    app->enterForeground();
    // Returning takes two steps: enterForeground stops at Inactive, and only becomeActive makes
    // the application active. The URL is delivered between them, so its log entry stands between
    // "foreground" and "active".
    EXPECT_EQ(app->applicationState(), ApplicationState::Inactive);
    EXPECT_TRUE(app->deliverURL("orvix://open?x=1"));
    app->becomeActive();
    app->receiveMemoryWarning();
    app->terminate();
    EXPECT_EQ(delegate->log, (Log{"launched", "active", "resign", "background", "foreground", "open orvix://open?x=1",
                                  "active", "memory", "terminate"}));
    // Launching and opening a URL appear only in the delegate's log, as no observer was registered
    // for them. The repeated enterBackground leaves no trace in either list.
    EXPECT_EQ(notes, (std::vector<std::string>{ApplicationDidBecomeActiveNotification, ApplicationWillResignActiveNotification,
                                               ApplicationDidEnterBackgroundNotification,
                                               ApplicationWillEnterForegroundNotification,
                                               ApplicationDidBecomeActiveNotification,
                                               ApplicationDidReceiveMemoryWarningNotification,
                                               ApplicationWillTerminateNotification}));
}

// The allowance the numbers imply is 180: after 100 in the background, 80 remain.
TEST_F(ApplicationTest, BackgroundTimeRunsOutAfterTheAllowanceUnlessTheApplicationReturns) {
    auto clock = installVirtualClock();
    app->finishLaunching();
    int expired = 0;
    auto first = app->beginBackgroundTask([&] { ++expired; });
    EXPECT_NE(first, BackgroundTaskInvalid);
    EXPECT_GT(app->backgroundTimeRemaining(), 1e9) << "unlimited in the foreground";

    // Away and back in time: nothing expires, the task stays open until ended.
    app->enterBackground();
    advance(clock, 100);
    EXPECT_NEAR(app->backgroundTimeRemaining(), 80, 1e-6);
    app->enterForeground();
    app->becomeActive();
    // Far longer than the allowance, but spent in the foreground, where time does not count
    // against the task.
    advance(clock, 500);
    EXPECT_EQ(expired, 0);
    EXPECT_TRUE(app->isBackgroundTaskActive(first));

    // Away for good: the handler runs once at the allowance; a task it leaves open is ended for it.
    app->enterBackground();
    // The first task is still open, so two handlers are now waiting, one begun in the foreground
    // and one in the background.
    auto second = app->beginBackgroundTask([&] { ++expired; });
    // The earlier 100 are not carried over: a new stay starts from the full allowance, so nothing
    // has expired at 179. The next step reaches 180.5, and both handlers run.
    advance(clock, 179);
    EXPECT_EQ(expired, 0);
    advance(clock, 1.5);
    EXPECT_EQ(expired, 2);
    EXPECT_EQ(app->activeBackgroundTaskCount(), 0u);
    EXPECT_EQ(app->backgroundTasksLeftOpenAtExpiry(), 2u) << "neither handler ended its task";
    EXPECT_FALSE(app->isBackgroundTaskActive(second));
    app->endBackgroundTask(second);          // already ended: logged, harmless
    app->endBackgroundTask(BackgroundTaskInvalid);
    // Expired tasks are closed for good, so more time in the background runs no handler a second
    // time.
    advance(clock, 1000);
    EXPECT_EQ(expired, 2);
}

TEST_F(ApplicationTest, TouchesPassThroughTheApplicationObjectAndURLsAreRecorded) {
    auto window = keyWindow();
    TouchSimulator touches(window);
    touches.tap({10, 10});
    EXPECT_EQ(app->events, 2) << "down and up";

    bool answered = false, opened = false;
    app->openURL("https://example.org/return", [&](bool ok) {
        answered = true;
        opened = ok;
    });
    app->openURL("tel:123");
    // The answer comes through the run loop. The wait also keeps the two locals alive for the
    // callback, which holds references to them.
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return answered; }, 10));
    EXPECT_TRUE(opened);
    // The tel: request was made before this check too, yet leaves no entry in the record.
    EXPECT_EQ(app->openedURLs(), std::vector<std::string>{"https://example.org/return"});
    // Registered with a capital and asked for in lower case: schemes are compared without regard
    // to case.
    app->registerURLScheme("Orvix");
    EXPECT_TRUE(app->canOpenURL("orvix://x"));
    EXPECT_FALSE(app->canOpenURL("no scheme"));
}

}  // namespace
