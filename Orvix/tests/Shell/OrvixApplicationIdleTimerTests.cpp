// The application object's idle timer on a virtual clock: one table of scripts (the timeout, what happens when,
// and the warnings and timeouts the delegate hears, with their times), walked one second at a time so that every
// report carries the half second it came in.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/Shell/OrvixApplicationTimeoutDelegate.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/kits/AudioSession.h"
#include "support/LogCapture.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Event.h"
#include "platform/ui/PointerTouches.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace {

// What the application reports, as "warn" or "timeout" / "timeout-silent", at the second it came.
struct Report {
    double at;
    std::string what;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& r) { return out << r.what << "@" << r.at; }

class RecordingTimeoutDelegate : public OrvixApplicationTimeoutDelegate {
public:
    explicit RecordingTimeoutDelegate(std::function<double()> now) : _now(std::move(now)) {}
    void applicationWillIdleTimeout(OrvixApplication&) override { reports.push_back({_now(), "warn"}); }
    void applicationDidIdleTimeout(OrvixApplication& application, bool displayTimeoutAlert) override {
        reports.push_back({_now(), displayTimeoutAlert ? "timeout" : "timeout-silent"});
        // As the application delegate does after a timeout: no timer until the next session.
        application.setIdleTimeout(0);
    }
    // A launch URL cancels a timeout still pending from the background, as the application delegate does.
    bool applicationOpenURL(ui::Application& application, const std::string&, const base::Dictionary&) override {
        static_cast<OrvixApplication&>(application).cancelTimeout();
        return true;
    }
    std::vector<Report> reports;

private:
    std::function<double()> _now;
};

enum class Do { Touch, Key, Wheel, Background, Foreground, BecomeActive, LaunchURL, SetTimeout };

struct Step {
    double at;
    Do what;
    double value = 0;  // SetTimeout's seconds
};

struct Script {
    const char* name;
    double timeout;
    std::vector<Step> steps;
    double until;
    std::vector<Report> expected;
};

class IdleTimerTest : public ::testing::TestWithParam<Script> {
protected:
    void SetUp() override {
        clock = state.installVirtualClock();
        start = clock->monotonicSeconds();
        application = OrvixApplication::create();
        ui::Application::setSharedApplication(application);
        delegate = std::make_shared<RecordingTimeoutDelegate>([this] { return elapsed(); });
        application->setDelegate(delegate);
        window = orvixtest::ScopedUiState::keyWindow();
        touches = std::make_unique<ui::TouchSimulator>(window);
        application->finishLaunching();
        application->becomeActive();
        kits::AudioSession::sharedInstance()->reset();
    }
    void TearDown() override { application->setDelegate(nullptr); }

    double elapsed() const { return clock->monotonicSeconds() - start; }
    void run(const Step& step) {
        switch (step.what) {
            case Do::Touch: touches->tap({10, 10}); break;
            case Do::Key: application->sendEvent(*ui::Event::createPresses(elapsed())); break;
            // A desktop's plain wheel, which scrolls without a touch.
            case Do::Wheel: pointer.wheel(window, {10, 10}, -1); break;
            case Do::Background: application->enterBackground(); break;
            case Do::Foreground: application->enterForeground(); break;
            case Do::BecomeActive: application->becomeActive(); break;
            case Do::LaunchURL: application->deliverURL("orvix://127.0.0.1/studylist"); break;
            case Do::SetTimeout: application->setIdleTimeout(step.value); break;
        }
    }

    orvixtest::ScopedUiState state;
    orvixtest::LogCapture log;
    std::shared_ptr<base::VirtualClock> clock;
    double start = 0;
    OrvixApplication::Ref application;
    std::shared_ptr<RecordingTimeoutDelegate> delegate;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchSimulator> touches;
    ui::PointerTouches pointer;
};

TEST_P(IdleTimerTest, WarnsAndTimesOutOnSchedule) {
    const Script& script = GetParam();
    application->setIdleTimeout(script.timeout);
    std::size_t next = 0;
    for (double second = 0; second <= script.until; second += 0.5) {
        while (next < script.steps.size() && script.steps[next].at <= second) run(script.steps[next++]);
        base::RunLoop::main().runOnce();
        clock->advance(0.5);
    }
    EXPECT_EQ(delegate->reports, script.expected) << script.name;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, IdleTimerTest,
    ::testing::Values(
        // No timeout, no timer: touches and trips to the background change nothing.
        Script{"off", 0,
               {{10, Do::Touch}, {20, Do::Background}, {900, Do::Foreground}, {900, Do::BecomeActive}}, 1300, {}},
        // Ten minutes: the warning 570 s after the last touch, the timeout 30 s after it; a touch after the
        // warning starts a full period again.
        Script{"600 s", 600, {{100, Do::Touch}}, 1400, {{670, "warn"}, {700, "timeout"}}},
        Script{"600 s, touched after the warning", 600, {{580, Do::Touch}}, 1300,
               {{570, "warn"}, {1150, "warn"}, {1180, "timeout"}}},
        // Typing counts as activity as a touch does.
        Script{"600 s, typing", 600, {{500, Do::Key}, {1000, Do::Key}}, 1700, {{1570, "warn"}, {1600, "timeout"}}},
        // And so does scrolling slices with the wheel alone.
        Script{"600 s, the wheel", 600, {{500, Do::Wheel}, {1000, Do::Wheel}}, 1700,
               {{1570, "warn"}, {1600, "timeout"}}},
        // Short timeouts warn halfway, so that the warning's own "OK" does not bring the warning straight back.
        Script{"20 s", 20, {{5, Do::Touch}}, 60, {{15, "warn"}, {25, "timeout"}}},
        Script{"20 s, touched after each warning", 20, {{11, Do::Touch}, {22, Do::Touch}}, 60,
               {{10, "warn"}, {21, "warn"}, {32, "warn"}, {42, "timeout"}}},
        Script{"45 s", 45, {}, 100, {{22.5, "warn"}, {45, "timeout"}}},
        // Away longer than the timeout, counted from the last touch: no warning, one silent timeout on return.
        Script{"background longer", 600,
               {{540, Do::Touch}, {1080, Do::Background}, {1200, Do::Foreground}, {1201, Do::BecomeActive}}, 2500,
               {{1201, "timeout-silent"}}},
        // Away for less: a new full period from the return.
        Script{"background shorter", 600,
               {{100, Do::Touch}, {200, Do::Background}, {300, Do::Foreground}, {300, Do::BecomeActive}}, 1000,
               {{870, "warn"}, {900, "timeout"}}},
        // A launch URL between the return and the activation cancels the pending timeout: a new period starts.
        Script{"launch URL on return", 600,
               {{10, Do::Background}, {700, Do::Foreground}, {700, Do::LaunchURL}, {701, Do::BecomeActive}}, 1400,
               {{1271, "warn"}, {1301, "timeout"}}},
        // A negative timeout is taken as none.
        Script{"negative", -5, {{3, Do::Touch}}, 100, {}},
        // Setting the timeout starts a period at once; 0 switches it off before it runs out.
        Script{"switched off", 600, {{400, Do::SetTimeout, 0}}, 1300, {}}),
    [](const ::testing::TestParamInfo<Script>& info) {
        std::string name;
        for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(IdleTimerTest, StatesFlagsAndLogLinesAlongTheWay) {
    application->setIdleTimeout(600);
    EXPECT_TRUE(application->idleTimer());
    EXPECT_FALSE(application->hasWarned());
    EXPECT_DOUBLE_EQ(application->calculateWarnInterval(), 570);
    clock->advance(570);
    base::RunLoop::main().runOnce();
    EXPECT_TRUE(application->hasWarned()) << "Warned";
    application->enterBackground();
    EXPECT_FALSE(application->idleTimer()) << "Off in the background";
    EXPECT_EQ(kits::AudioSession::sharedInstance()->activationRequests(), std::vector<bool>{false});
    clock->advance(100);
    application->enterForeground();
    EXPECT_TRUE(application->processTimeoutOnDidBecomeActive()) << "Pending";
    EXPECT_TRUE(log.contains("INFO Application timed out while in the background"));
    EXPECT_EQ(kits::AudioSession::sharedInstance()->activationRequests(), (std::vector<bool>{false, true}));
    application->becomeActive();
    EXPECT_FALSE(application->processTimeoutOnDidBecomeActive());
    EXPECT_EQ(delegate->reports.size(), 2u);
    EXPECT_FALSE(log.linesStartingWith("INFO -[OrvixApplication<0x").empty());

    // A short stay away resets and says so.
    application->setIdleTimeout(600);
    application->enterBackground();
    clock->advance(10);
    application->enterForeground();
    EXPECT_TRUE(log.contains("INFO Application returning from background and resetting idle timer"));
    EXPECT_TRUE(application->idleTimer());
    // A negative value is logged.
    application->setIdleTimeout(-1);
    EXPECT_EQ(application->idleTimeout(), 0);
    EXPECT_FALSE(application->idleTimer());
    EXPECT_FALSE(log.linesStartingWith("WARNING A negative idle timeout").empty());
}

}  // namespace
