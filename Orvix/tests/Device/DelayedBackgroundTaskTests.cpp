/*
 * These tests check when a delayed background task runs its block and when it gives up its
 * background time. The fixture puts an application in the background, starts a task through
 * start(), and moves a virtual clock past the moments of interest, so no real waiting is involved.
 * Each test then drives a different trigger: a return to the foreground, the delay itself, the end
 * of the background allowance, or termination. The outcome is read from three places: the run
 * counter, the application's view of the task identifier, and a weak pointer that shows whether
 * the task object is still owned.
 */
#include <gtest/gtest.h>

#include "Orvix/Device/TOVDelayedBackgroundTask.h"
#include "platform/base/RunLoop.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Application.h"

using namespace orvix;

namespace {

using orvixtest::ScopedUiState;

// The application leaves the foreground with a keep-alive task, as the viewer does, then the test reports
// lifecycle events on the virtual clock.
class DelayedBackgroundTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        app->finishLaunching();
        app->enterBackground();
    }
    // Hands back only a weak pointer, so expired() in a test proves that the task's own owners
    // have let go. Each call overwrites identifier, so later checks concern the newest task.
    std::weak_ptr<TOVDelayedBackgroundTask> start(double delay) {
        auto task = TOVDelayedBackgroundTask::create([this] { ++runs; }, delay);
        identifier = task->taskIdentifier();
        EXPECT_NE(identifier, ui::BackgroundTaskInvalid);
        return task;  // nobody keeps it but its timer and its handler
    }
    ScopedUiState state;
    std::shared_ptr<base::VirtualClock> clock = state.installVirtualClock();
    std::shared_ptr<ui::Application> app = [] {
        auto a = ui::Application::create();
        ui::Application::setSharedApplication(a);
        return a;
    }();
    int runs = 0;
    ui::BackgroundTaskIdentifier identifier = ui::BackgroundTaskInvalid;
};

TEST_F(DelayedBackgroundTaskTest, ReturningBeforeTheDelayEndsTheTaskWithoutRunningTheBlock) {
    auto task = start(180);
    ScopedUiState::advance(clock, 30);
    EXPECT_TRUE(app->isBackgroundTaskActive(identifier));
    app->enterForeground();
    EXPECT_FALSE(app->isBackgroundTaskActive(identifier)) << "ended at the return";
    // The clock now stands at 530 s, far past the 180 s delay, so a timer left armed would have
    // counted a run.
    ScopedUiState::advance(clock, 500);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(task.expired()) << "and gone once nothing holds it";
}

TEST_F(DelayedBackgroundTaskTest, StayingAwayRunsTheBlockAfterTheDelayAndEndsTheTask10sLater) {
    // The allowance must exceed 190 s, the delay plus the closing 10 s; otherwise expiry would run
    // the block first, as in the test with 60 s.
    app->setBackgroundTimeAllowance(600);
    auto task = start(180);
    ScopedUiState::advance(clock, 179.9);
    EXPECT_EQ(runs, 0);
    ScopedUiState::advance(clock, 0.2);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(app->isBackgroundTaskActive(identifier));
    ScopedUiState::advance(clock, 9.9);
    EXPECT_TRUE(app->isBackgroundTaskActive(identifier));
    ScopedUiState::advance(clock, 0.2);
    EXPECT_FALSE(app->isBackgroundTaskActive(identifier));
    EXPECT_TRUE(task.expired());

    // A delay of 0 runs at the next turn of the run loop.
    auto soon = start(0);
    EXPECT_EQ(runs, 1);
    base::RunLoop::main().runOnce();
    EXPECT_EQ(runs, 2);
    ScopedUiState::advance(clock, 10.1);
    EXPECT_FALSE(app->isBackgroundTaskActive(identifier));
    EXPECT_TRUE(soon.expired());
}

TEST_F(DelayedBackgroundTaskTest, WhenTheTimeRunsOutTheBlockRunsAndTheTaskEndsAtOnce) {
    app->setBackgroundTimeAllowance(60);
    auto task = start(180);
    // At 60.5 s the allowance is spent but the 180 s delay is not, so this run can only come from
    // the expiry handler.
    ScopedUiState::advance(clock, 60.5);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(app->isBackgroundTaskActive(identifier));
    EXPECT_EQ(app->backgroundTasksLeftOpenAtExpiry(), 0u) << "the handler ended its task before returning";
    EXPECT_EQ(task.lock(), nullptr);
    ScopedUiState::advance(clock, 200);
    EXPECT_EQ(runs, 1) << "the timer stopped";
}

TEST_F(DelayedBackgroundTaskTest, TerminatingRunsTheBlockAndLaterTriggersRunItAgain) {
    // With 600 s allowed, expiry stays out of the way: the first run comes from terminate(), the
    // second from the timer, which termination leaves armed.
    app->setBackgroundTimeAllowance(600);
    auto task = start(180);
    app->terminate();
    EXPECT_EQ(runs, 1);
    ScopedUiState::advance(clock, 180.1);
    EXPECT_EQ(runs, 2) << "nothing records that the block ran";
    ScopedUiState::advance(clock, 10.1);
    EXPECT_TRUE(task.expired());
}

}  // namespace
