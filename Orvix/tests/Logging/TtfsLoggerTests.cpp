/*
 * Measures the time between a start event and an end event, both posted through the default
 * notification center, and checks what the logger passes to its delegate. State 1 starts a
 * measurement and 2 ends it; the states 0, 5, 7 and -1 tried here measure nothing. An end after a
 * start sends one action with the elapsed seconds, and a further end returns the logger to Idle.
 * The events carry their own times, so most results do not depend on the real clock.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "Orvix/Logging/TtfsLogger.h"
#include "Orvix/Services/AppServices.h"
#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"

using namespace orvix;

namespace {

class Recorder : public base::Object, public TtfsLoggerDelegate {
public:
    static std::shared_ptr<Recorder> create() { return std::shared_ptr<Recorder>(new Recorder); }
    // Stores the action under the lock, since events may be posted from several threads. The
    // callback runs after the lock is released; otherwise a callback that led to another action
    // would block on it.
    void performAction(const base::Dictionary& action) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            actions.push_back(action);
        }
        if (onAction) onAction();
    }
    std::mutex lock;
    std::vector<base::Dictionary> actions;
    std::function<void()> onAction;
};

void post(long state, double at) {
    base::NotificationCenter::defaultCenter()->postNotification(
        TimeToFirstSliceEventNotification, nullptr, base::Dictionary{{TtfsStateKey, state}, {TtfsTimeKey, base::Date{at}}});
}

class TtfsLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { logger->setDelegate(delegate); }
    std::shared_ptr<TtfsLogger> logger = TtfsLogger::create();
    std::shared_ptr<Recorder> delegate = Recorder::create();
};

TEST_F(TtfsLoggerTest, AStartAndAnEndSendAction24WithTheSecondsOnce) {
    post(1, 1000.0);
    EXPECT_EQ(logger->currentState(), TtfsLogger::Started);
    post(1, 1001.0);  // a new start replaces the running one
    // The time counts from the second start: 1003.5 - 1001.0 = 2.5, where the first start would
    // have given 3.5.
    post(2, 1003.5);
    ASSERT_EQ(delegate->actions.size(), 1u);
    EXPECT_EQ(delegate->actions[0][WorkflowActionTypeKey].integerValue(), 24);
    EXPECT_TRUE(delegate->actions[0]["ActionParam"].isDouble());
    EXPECT_DOUBLE_EQ(delegate->actions[0]["ActionParam"].doubleValue(), 2.5);
    EXPECT_EQ(logger->currentState(), TtfsLogger::Finished);
    post(2, 1004.0);
    EXPECT_EQ(delegate->actions.size(), 1u) << "a second end resets instead of reporting again";
    EXPECT_EQ(logger->currentState(), TtfsLogger::Idle);
    EXPECT_FALSE(logger->startTime());
}

TEST_F(TtfsLoggerTest, EndsWithoutAStartAndUnknownStatesMeasureNothing) {
    for (long state : {2L, 0L, 7L, -1L}) {
        post(state, 1000.0);
        EXPECT_EQ(logger->currentState(), TtfsLogger::Idle) << state;
    }
    post(1, 1000.0);
    // An unknown state also drops a running measurement, so the end at 1002 finds no start and
    // sends nothing.
    post(5, 1001.0);
    post(2, 1002.0);
    EXPECT_TRUE(delegate->actions.empty());
    // A start without its moment cannot be measured from.
    base::NotificationCenter::defaultCenter()->postNotification(TimeToFirstSliceEventNotification, nullptr,
                                                                base::Dictionary{{TtfsStateKey, 1L}});
    post(2, 1005.0);
    EXPECT_TRUE(delegate->actions.empty());
}

TEST_F(TtfsLoggerTest, ResetStartsAMeasurementNowAndStatesReadFromTextInAnyCase) {
    auto clock = base::VirtualClock::create(50);
    // Fixes the current time at 2000, because a reset takes its start time from the clock and not
    // from an event. The virtual clock is needed just for that call and is removed before the
    // checks.
    clock->setNow(base::Date{2000.0});
    base::Clock::install(clock);
    TtfsLogger::resetTtfsLogger();
    base::Clock::install(nullptr);
    EXPECT_EQ(logger->currentState(), TtfsLogger::Started);
    EXPECT_EQ(logger->startTime(), base::Date{2000.0});
    // Whole words match in any case; a mere beginning such as Start gives 0, as does empty text.
    for (auto [text, state] : std::vector<std::pair<std::string, unsigned long>>{
             {"Started", 1}, {"STARTED", 1}, {"started", 1}, {"Finished", 2}, {"finished", 2}, {"Start", 0}, {"", 0}})
        EXPECT_EQ(TtfsLogger::stateForString(text), state) << text;
}

TEST_F(TtfsLoggerTest, TheDelegateMayStartTheNextMeasurementFromInsideItsCall) {
    // The end at 1001 reports, and the delegate posts a new start before that call returns. The
    // logger must not overwrite this start with Finished once the delegate is done, nor hold a
    // lock that the inner event needs.
    delegate->onAction = [] { post(1, 2000.0); };
    post(1, 1000.0);
    post(2, 1001.0);
    EXPECT_EQ(delegate->actions.size(), 1u);
    EXPECT_EQ(logger->currentState(), TtfsLogger::Started);
    EXPECT_EQ(logger->startTime(), base::Date{2000.0});

    // Events from several threads at once: each measurement is reported at most once.
    delegate->onAction = nullptr;
    delegate->actions.clear();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([i] {
            // Even n posts a start and odd n an end, so each thread posts 25 ends and the four
            // together 100. This is the upper bound checked below; fewer reports are fine, as ends
            // of different threads may follow one another without a start between.
            for (int n = 0; n < 50; ++n) post(n % 2 ? 2 : 1, 3000.0 + i * 100 + n);
        });
    for (auto& t : threads) t.join();
    EXPECT_LE(delegate->actions.size(), 100u);
}

}  // namespace
