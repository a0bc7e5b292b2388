/*
 * Drives timers through the run loop, nearly always on a virtual clock, so that seconds pass
 * without waiting. A test schedules a timer, advances the clock and then runs a pass of the loop;
 * the pass is what calls the callback. The installed clock and the current run loop outlive a
 * single test. Callbacks capture locals by reference, so a repeating timer with such a callback
 * has to be invalidated before those locals go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"

namespace {

using base::RunLoop;
using base::Timer;

// The clock must be installed before a test schedules its first timer, and is taken out afterwards
// so that the next test, or the real-time one, does not run on it.
class VirtualTime : public ::testing::Test {
protected:
    void SetUp() override { base::Clock::install(clock); }
    void TearDown() override { base::Clock::install(nullptr); }
    // A fresh clock for each test, as gtest builds a new fixture each time. It starts at 1000
    // seconds, which the absolute times expected below rely on.
    std::shared_ptr<base::VirtualClock> clock = base::VirtualClock::create();
};

class Target : public base::Object {
public:
    static std::shared_ptr<Target> create() { return std::shared_ptr<Target>(new Target); }
    void tick(std::shared_ptr<Timer> timer) {
        ++ticks;
        lastTimer = timer;
    }
    int ticks = 0;
    std::shared_ptr<Timer> lastTimer;

private:
    Target() = default;
};

TEST_F(VirtualTime, OneShotTimerFiresOnceOnThePassAfterItIsDue) {
    int fired = 0;
    auto timer = Timer::scheduledTimer(1.0, false, [&](Timer&) { ++fired; });
    RunLoop::current().runOnce();
    clock->advance(0.5);
    RunLoop::current().runOnce();
    EXPECT_EQ(fired, 0);
    // 0.5 and 0.5 make exactly the interval of 1.0, so a timer counts as due at its time and not
    // only past it.
    clock->advance(0.5);
    EXPECT_EQ(fired, 0) << "advancing alone calls nothing";
    RunLoop::current().runOnce();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
    clock->advance(5);
    RunLoop::current().runOnce();
    EXPECT_EQ(fired, 1);
}

// The next firing is reckoned from the schedule and not from the moment of the late call: after
// the firing at 1005.5 the next is 1006, not 1006.5.
TEST_F(VirtualTime, RepeatingTimerKeepsItsPhaseAndDropsMissedFirings) {
    std::vector<double> times;
    auto timer = Timer::scheduledTimer(1.0, true, [&](Timer&) { times.push_back(clock->monotonicSeconds()); });
    clock->advance(1);
    RunLoop::current().runOnce();
    clock->advance(1);
    RunLoop::current().runOnce();
    clock->advance(3.5);  // 1005.5: due at 1003, 1004 and 1005, fires once
    RunLoop::current().runOnce();
    clock->advance(0.4);  // 1005.9: next is 1006
    RunLoop::current().runOnce();
    clock->advance(0.1);
    RunLoop::current().runOnce();
    EXPECT_EQ(times, (std::vector<double>{1001, 1002, 1005.5, 1006}));
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    clock->advance(1);
    RunLoop::current().runOnce();
    EXPECT_EQ(times.size(), 4u);
}

TEST_F(VirtualTime, SetFireDateMovesTheNextFiringAndARepeatingTimerKeepsItsInterval) {
    std::vector<double> times;
    auto timer = Timer::scheduledTimer(10.0, true, [&](Timer&) { times.push_back(clock->monotonicSeconds()); });
    const double start = clock->monotonicSeconds();
    // Counts from the clock's time at the call, not from start: at(25) called at start + 3 means
    // start + 28.
    auto at = [&](double seconds) { return base::Date{clock->now().timeIntervalSince1970 + seconds}; };
    ASSERT_TRUE(timer->fireDate());
    EXPECT_DOUBLE_EQ(timer->fireDate()->timeIntervalSince1970, at(10).timeIntervalSince1970);

    timer->setFireDate(at(3));  // earlier than its interval
    clock->advance(3);
    RunLoop::current().runOnce();
    timer->setFireDate(at(25));  // later: nothing at the old phase
    // Now start + 13, where the old phase would have fired; the next advance reaches start + 28.
    clock->advance(10);
    RunLoop::current().runOnce();
    clock->advance(15);
    RunLoop::current().runOnce();
    clock->advance(10);  // the interval again from the moved firing
    RunLoop::current().runOnce();
    EXPECT_EQ(times, (std::vector<double>{start + 3, start + 28, start + 38}));

    // A date already past is due at once; from inside the callback the move has the last word.
    timer->setFireDate(at(-5));
    RunLoop::current().runOnce();
    EXPECT_EQ(times.size(), 4u);
    // The loop must not put the ordinary interval back over a date set by the callback. The clock
    // stands still until the check below, so both calls of at(30) name the same moment.
    auto moving = Timer::scheduledTimer(1.0, true, [&](Timer& t) { t.setFireDate(at(30)); });
    clock->advance(1);
    RunLoop::current().runOnce();
    EXPECT_DOUBLE_EQ(moving->fireDate()->timeIntervalSince1970, at(30).timeIntervalSince1970);
    timer->invalidate();
    moving->invalidate();
    EXPECT_FALSE(timer->fireDate());
    timer->setFireDate(at(0));  // an invalid timer stays as it is
    RunLoop::current().runOnce();
    EXPECT_EQ(times.size(), 4u);
}

TEST_F(VirtualTime, AnIntervalOfZeroOrLessFiresAtOnce) {
    for (double interval : {0.0, -3.0}) {
        for (bool repeats : {false, true}) {
            int fired = 0;
            auto timer = Timer::scheduledTimer(interval, repeats, [&](Timer&) { ++fired; });
            // One pass gives one firing even when the timer repeats with no interval; otherwise
            // the pass would never end.
            RunLoop::current().runOnce();
            EXPECT_EQ(fired, 1) << interval << " " << repeats;
            timer->invalidate();
        }
    }
}

TEST_F(VirtualTime, InvalidateFromInsideTheCallbackStopsARepeatingTimer) {
    int fired = 0;
    std::weak_ptr<Timer> weak;
    {
        auto timer = Timer::scheduledTimer(0.25, true, [&](Timer& t) {
            ++fired;
            t.invalidate();
        });
        // The block's end drops the test's own reference, so from here the weak pointer shows
        // whether the loop still holds the timer.
        weak = timer;
    }
    EXPECT_FALSE(weak.expired()) << "the loop holds a scheduled timer";
    // The first pass fires and invalidates; the other two would show a firing too many.
    for (int i = 0; i < 3; ++i) {
        clock->advance(0.25);
        RunLoop::current().runOnce();
    }
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired()) << "an invalidated timer is released by its loop";
}

TEST_F(VirtualTime, SelectorTimerHoldsItsTargetWeakly) {
    auto target = Target::create();
    auto timer = Timer::scheduledTimer(1.0, target, &Target::tick, base::Value("info"), true);
    clock->advance(1);
    RunLoop::current().runOnce();
    ASSERT_EQ(target->ticks, 1);
    EXPECT_EQ(target->lastTimer, timer) << "the selector receives the timer";
    EXPECT_EQ(target->lastTimer->userInfo(), base::Value("info"));
    target->lastTimer.reset();

    std::weak_ptr<Target> gone = target;
    target.reset();
    EXPECT_TRUE(gone.expired()) << "the timer does not keep its target alive";
    // The timer finds its target gone when it next comes due, so time has to move before it is
    // seen to be invalid.
    clock->advance(1);
    RunLoop::current().runOnce();
    EXPECT_FALSE(timer->isValid()) << "a timer whose target has gone invalidates itself";
}

TEST_F(VirtualTime, RunForLetsVirtualTimePassThroughEachDueTimer) {
    std::vector<double> times;
    auto timer = Timer::scheduledTimer(1.0, true, [&](Timer&) { times.push_back(clock->monotonicSeconds()); });
    // The loop itself moves the virtual clock, stopping at 1001 and 1002 so that callbacks see
    // their own due time, and ends at 1002.5, short of the third firing.
    RunLoop::current().runFor(2.5);
    EXPECT_EQ(times, (std::vector<double>{1001, 1002}));
    EXPECT_EQ(clock->monotonicSeconds(), 1002.5);
    timer->invalidate();
}

TEST_F(VirtualTime, TimersOnAQueueThreadFireWhenTheClockMoves) {
    auto queue = base::DispatchQueue::serial("timers");
    std::atomic<int> fired{0};
    std::atomic<bool> onQueue{false};
    queue->after(2.0, [&] {
        // Stored before the count goes up: the test's thread waits for the count, so once it sees
        // 1 this flag is already set. Both are atomic because two threads use them.
        onQueue = queue->isCurrent();
        ++fired;
    });
    // Nothing is due yet, however long the queue's thread waits.
    queue->sync([] {});
    EXPECT_EQ(fired, 0);
    clock->advance(2.0);
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return fired == 1; }, 30));
    EXPECT_TRUE(onQueue);
}

TEST_F(VirtualTime, ExceptionsFromTimersAreContained) {
    bool laterTimerFired = false;
    // Scheduled first with the same due time as the good timer, so the exception comes while
    // another timer is still waiting in the same pass.
    auto bad = Timer::scheduledTimer(1, false, [](Timer&) { throw std::runtime_error("timer fault"); });
    auto good = Timer::scheduledTimer(1, false, [&](Timer&) { laterTimerFired = true; });
    clock->advance(1);
    EXPECT_NO_THROW(RunLoop::current().runOnce());
    EXPECT_TRUE(laterTimerFired);
    EXPECT_FALSE(bad->isValid()) << "a one-shot timer is spent even when it throws";
}

// Uses no fixture, so the real clock applies.
TEST(RealTime, TimerFiresWhileTheLoopWaits) {
    bool fired = false;
    auto timer = Timer::scheduledTimer(0.01, false, [&](Timer&) { fired = true; });
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return fired; }, 30));

    double start = base::Clock::real()->monotonicSeconds();
    int ticks = 0;
    auto repeating = Timer::scheduledTimer(0.01, true, [&](Timer&) { ++ticks; });
    RunLoop::current().runFor(0.1);
    repeating->invalidate();
    EXPECT_GE(base::Clock::real()->monotonicSeconds() - start, 0.1);
    // About ten firings fit into 0.1 s, but missed ones are dropped on a busy machine, so only two
    // are asked for.
    EXPECT_GE(ticks, 2);
}

}  // namespace
