/*
 * Checks the arithmetic, timing and XML output of the profilers against figures worked out by
 * hand. A virtual clock starting at 500 seconds replaces the real one, so the expected values do
 * not depend on how fast the test runs. Time moves in two ways: clock->advance only shifts the
 * clock, while pass runs the main loop, which also fires the interval timers. Profilers that work
 * per interval therefore publish new figures after a pass, and the others as soon as a value, a
 * tick or a completed event reaches them.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Zentile/Diagnostics/ZTCumulativeAverageProfiler.h"
#include "Zentile/Diagnostics/ZTDurationTimerProfiler.h"
#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Diagnostics/ZTFrequencyProfiler.h"
#include "Zentile/Diagnostics/ZTLazySimpleValueProfiler.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTRateProfiler.h"
#include "Zentile/Diagnostics/ZTSimpleMovingAverageProfiler.h"
#include "Zentile/Diagnostics/ZTSimpleValueProfiler.h"
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Utility/ZTUtility.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"
#include "support/LogCapture.h"

using namespace zentile;

namespace {

// Profilers read the installed clock; the virtual one moves only when the test (or runFor) moves it.
class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override { base::Clock::install(clock); }
    // The installed clock is global, so it is taken out again before the next test.
    void TearDown() override { base::Clock::install(nullptr); }

    // Lets virtual time pass on the main loop, firing the profilers' timers when they come due.
    void pass(double seconds) { base::RunLoop::main().runFor(seconds); }

    std::shared_ptr<base::VirtualClock> clock = base::VirtualClock::create(500.0);
};

TEST_F(ProfilerTest, MovingAverageKeepsTheLastWindowOfValues) {
    struct Case {
        std::uint64_t window;
        std::vector<double> values;
        double mean;
    };
    // With a window of 10, the twelve values leave 3 to 12, which sum to 75 and average 7.5. A
    // window of 3 leaves 2, 3 and 4. A window not yet full divides by the values it has, so a lone
    // 4 averages 4, and a window of 0 keeps nothing and gives 0.
    const Case cases[] = {
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 7.5},
        {3, {1, 2, 3, 4}, 3.0},
        {1, {5, 9}, 9.0},
        {10, {4}, 4.0},
        {0, {4, 8}, 0.0},
    };
    for (const auto& c : cases) {
        auto average = ZTSimpleMovingAverageProfiler::create(c.window);
        double returned = 0;
        for (double v : c.values) returned = average->append(v);
        EXPECT_NEAR(average->value(), c.mean, 1e-9) << "window " << c.window;
        // append returns the new average, the same figure that value() gives afterwards.
        EXPECT_EQ(returned, average->value());
        average->reset();
        EXPECT_EQ(average->value(), 0.0);
    }
    // Created without a window, the profiler gives the same 7.5 as the case with a window of 10.
    auto defaults = ZTSimpleMovingAverageProfiler::create();
    for (int v = 1; v <= 12; ++v) defaults->append(v);
    EXPECT_NEAR(defaults->value(), 7.5, 1e-9);
}

TEST_F(ProfilerTest, CumulativeAverageCountsEveryValue) {
    auto average = ZTCumulativeAverageProfiler::create();
    average->append(2);
    average->append(4);
    // (2 + 4 + 9) / 3 = 5: no value drops out, unlike in the moving average.
    EXPECT_EQ(average->append(9), 5.0);
    EXPECT_EQ(average->count(), 3.0);
    average->reset();
    // After a reset there are no values to divide by, and the average is 0.
    EXPECT_EQ(average->value(), 0.0);
    EXPECT_EQ(average->count(), 0.0);
}

TEST_F(ProfilerTest, TimedEventMeasuresByTheClockAndTellsItsSubscribers) {
    auto event = ZTTimedEventProfiler::create();
    // create() has already started the event: its begin time is the clock's 500 without a call of
    // begin().
    EXPECT_EQ(event->beginTime(), 500.0);
    EXPECT_LT(event->duration(), 0) << "negative until it has ended";
    clock->advance(0.5);
    event->end();
    EXPECT_DOUBLE_EQ(event->duration(), 0.5);
    // Beginning again discards the 0.5 seconds measured before.
    event->begin();
    EXPECT_LT(event->duration(), 0.0 + 1e-12);
}

TEST_F(ProfilerTest, DurationTimerAveragesCompletedEventsAndLetsGoOfThem) {
    // The moving average covers the last 2 events and the cumulative one all of them: (0.75 + 2.0)
    // / 2 = 1.375 against (0.25 + 0.75 + 2.0) / 3 = 1.0.
    auto timer = ZTDurationTimerProfiler::create(2);
    const double durations[] = {0.25, 0.75, 2.0};
    for (double d : durations) {
        auto event = timer->begin();
        // The one subscriber is the timer itself, which hears through it that the event has ended.
        EXPECT_EQ(event->completedEvent()->count(), 1u);
        clock->advance(d);
        event->end();
        EXPECT_EQ(event->completedEvent()->count(), 0u) << "unsubscribed after its completion";
    }
    EXPECT_DOUBLE_EQ(timer->lastValue(), 2.0);
    EXPECT_DOUBLE_EQ(timer->movingAverage(), (0.75 + 2.0) / 2);
    EXPECT_DOUBLE_EQ(timer->cumulativeAverage(), 1.0);

    // An event dropped before it ended still reports its span.
    {
        // The end of the scope releases the test's reference, and that alone has to complete the
        // event. A timer holding an owning reference would keep it alive and the span of 1.0 would
        // not arrive.
        auto dropped = timer->begin();
        clock->advance(1.0);
    }
    EXPECT_DOUBLE_EQ(timer->lastValue(), 1.0);
}

TEST_F(ProfilerTest, DurationTimerWithoutAnEventLogsAndChangesNothing) {
    const LogCapture capture(ZTLog::logLevel());
    auto timer = ZTDurationTimerProfiler::create();
    auto event = timer->begin();
    clock->advance(0.5);
    event->end();
    // A completion without an event must leave the last value at 0.5 and write a log line. The
    // line is looked for at the end of the log, so nothing else may log in between.
    timer->onEventCompleted(nullptr);
    EXPECT_DOUBLE_EQ(timer->lastValue(), 0.5);
    auto lines = ZTTraceLogger::sharedInstance()->getMessages();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Unable to obtain Timer in callback!"), std::string::npos);
}

TEST_F(ProfilerTest, EventTimerDutyCycleAndFrequencyPerInterval) {
    struct Span {
        double begin, end;  // relative to the start of the interval
    };
    struct Case {
        const char* name;
        std::vector<Span> spans;
        double dutyCycle;
        double frequency;
    };
    // The duty cycle is the time covered by at least one event, divided by the interval; the
    // frequency counts completed events. Spans 0 to 0.5 and 0.25 to 0.75 cover 0.75, not 1.0,
    // because the overlap counts once. A span is not cut at the start of the interval: from -0.9
    // to 0.5 it counts 1.4 in full, so the duty cycle can exceed 1.
    const Case cases[] = {
        {"one event of a quarter second", {{0.1, 0.35}}, 0.25, 1.0},
        {"two overlapping events", {{0.0, 0.5}, {0.25, 0.75}}, 0.75, 2.0},
        {"two apart", {{0.0, 0.1}, {0.5, 0.7}}, 0.3, 2.0},
        {"one inside another", {{0.0, 0.8}, {0.2, 0.4}}, 0.8, 2.0},
        {"nothing completed", {}, 0.0, 0.0},
        {"began before the previous tick", {{-0.9, 0.5}}, 1.4, 1.0},
    };
    // One profiler serves all the cases, so each also shows that nothing is left over from the
    // interval before.
    auto profiler = ZTEventTimerProfiler::create(1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double start = ZTUtility::timestamp();
        for (const auto& span : c.spans) {
            auto event = profiler->begin();
            // The times are set by hand and the completion is fired directly, because end() would
            // take the time from the clock, which stands still here. That is how spans can overlap
            // or begin before the interval.
            event->setBeginTime(start + span.begin);
            event->setEndTime(start + span.end);
            event->completedEvent()->fireEvent(base::Value(event));
        }
        pass(1.0);  // the profiler's timer ticks once
        EXPECT_NEAR(profiler->dutyCycle(), c.dutyCycle, 1e-9);
        EXPECT_NEAR(profiler->frequency(), c.frequency, 1e-9);
    }
}

TEST_F(ProfilerTest, EventTimerAnnouncesChangedFigures) {
    auto profiler = ZTEventTimerProfiler::create(1.0);
    auto watcher = ZTSimpleValueProfiler::create(base::Value());  // any object can observe
    std::vector<std::string> announced;
    profiler->addObserver(watcher, "dutyCycle", [&](base::Object&, const std::string& key) { announced.push_back(key); });
    profiler->addObserver(watcher, "frequency", [&](base::Object&, const std::string& key) { announced.push_back(key); });
    auto event = profiler->begin();
    clock->advance(0.5);
    event->end();
    // advance moved the clock by half a second without firing a timer; this pass supplies the
    // other half, and the tick at one second announces both figures, duty cycle first.
    pass(0.5);
    EXPECT_EQ(announced, (std::vector<std::string>{"dutyCycle", "frequency"}));
    pass(1.0);  // both figures fall to 0
    pass(1.0);  // unchanged: nothing announced
    // Two announcements come from the first tick and two from the fall to 0. The third tick finds
    // both figures unchanged and adds none.
    EXPECT_EQ(announced.size(), 4u);
}

TEST_F(ProfilerTest, EventTimerStopsWhenDestroyed) {
    std::weak_ptr<ZTEventTimerProfiler> watch;
    {
        auto profiler = ZTEventTimerProfiler::create(1.0);
        watch = profiler;
    }
    // The timer must not own the profiler: an owning reference in its callback would keep the
    // profiler alive and ticking for good.
    EXPECT_TRUE(watch.expired());
    pass(2.0);  // nothing left to fire
}

TEST_F(ProfilerTest, FrequencyOverASlidingWindow) {
    auto profiler = ZTFrequencyProfiler::create();  // 1000 ms
    profiler->tick();
    EXPECT_EQ(profiler->storedFrequency(), 0.0) << "a single tick gives 0";
    for (int i = 0; i < 10; ++i) {
        clock->advance(0.1);
        profiler->tick();
    }
    // The ticks lie at 0, 100 and so on to 1000 ms. One exactly as old as the window still counts,
    // so all 11 stay, and the 10 gaps between them in one second give a frequency of 10.
    EXPECT_EQ(profiler->tickValuesCount(), 11u);
    EXPECT_NEAR(profiler->storedFrequency(), 10.0, 1e-9);
    EXPECT_NEAR(profiler->frequency(), 10.0, 1e-9);

    // Ticks older than the window before the latest go first.
    clock->advance(0.5);
    profiler->tick();
    EXPECT_EQ(profiler->tickValuesCount(), 7u);  // 500 ms .. 1000 ms and 1500 ms
    // Seven ticks have six gaps, and they span the one second from 500 to 1500 ms.
    EXPECT_NEAR(profiler->storedFrequency(), 6.0, 1e-9);

    // No longer ticked: the stored figure stays, reading works it out afresh.
    clock->advance(5.0);
    EXPECT_EQ(profiler->tickValuesCount(), 7u) << "counting drops nothing";
    // All ticks are by now older than the window. The fresh result is returned without being
    // stored, as the next check shows.
    EXPECT_EQ(profiler->frequency(), 0.0);
    EXPECT_NEAR(profiler->storedFrequency(), 6.0, 1e-9);
    profiler->reset();
    EXPECT_EQ(profiler->storedFrequency(), 0.0);
}

TEST_F(ProfilerTest, FrequencyClearDeadValuesByAGivenTime) {
    auto profiler = ZTFrequencyProfiler::create(100);
    for (int i = 0; i < 5; ++i) {
        profiler->tick();
        clock->advance(0.05);
    }
    // The ticks come at 0, 50, 100, 150 and 200 ms after this time. The last one sets the limit at
    // 200 - 100 = 100, and a tick right on the limit stays.
    const std::int64_t first = 500000;  // 500.0 s in milliseconds
    EXPECT_EQ(profiler->tickValuesCount(), 3u) << "each tick drops what fell out of the window: 100 .. 200 remain";
    // The argument is the time to be taken as now, not the limit itself: 250 less the window of
    // 100 puts the limit at 150.
    profiler->clearDeadValues(first + 250);  // keeps the ticks at 150 and 200
    EXPECT_EQ(profiler->tickValuesCount(), 2u);
    profiler->clearDeadValues(first + 10000);
    EXPECT_EQ(profiler->tickValuesCount(), 0u);
    profiler->clearDeadValues(first + 20000);  // empty: nothing happens
}

TEST_F(ProfilerTest, RateIsTheGatheredAmountPerSecondOfTheLastInterval) {
    auto rate = ZTRateProfiler::create(1.0);
    rate->appendRelativeChange(2.0);
    rate->appendRelativeChange(3.0);
    pass(1.0);
    EXPECT_DOUBLE_EQ(rate->rate(), 5.0);
    EXPECT_EQ(rate->gathered(), 0.0) << "the next interval starts at 0";
    pass(1.0);
    EXPECT_EQ(rate->rate(), 0.0);

    auto slow = ZTRateProfiler::create(2.0);
    slow->appendAbsoluteValue(7.0);
    // An absolute value replaces what was gathered, so 3 remains and not 10. Spread over the
    // interval of 2 seconds, that is a rate of 1.5.
    slow->appendAbsoluteValue(3.0);
    pass(2.0);
    EXPECT_DOUBLE_EQ(slow->rate(), 1.5);
}

// Other threads add to the amount without a hop to the profiler's thread: what they add counts in the amount read
// at once and in the rate of the interval, never twice, and an absolute value replaces it.
TEST_F(ProfilerTest, ARateTakesAmountsFromOtherThreads) {
    auto rate = ZTRateProfiler::create(1.0);
    // The expected sum is 1 + 4 * 1000 * 0.5 = 2001. Since 0.5 and its multiples are exact in
    // binary, the order of the additions cannot change the result, and a lost or doubled amount
    // would show.
    constexpr int kThreads = 4, kEach = 1000;
    std::vector<std::thread> feeders;
    for (int t = 0; t < kThreads; ++t)
        feeders.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) rate->appendRelativeChangeFromAnyThread(0.5);
        });
    // Added while the feeders may still be running, so both ways of adding are in use at once.
    rate->appendRelativeChange(1.0);
    for (auto& feeder : feeders) feeder.join();
    EXPECT_DOUBLE_EQ(rate->gathered(), 1.0 + kThreads * kEach * 0.5);
    pass(1.0);
    EXPECT_DOUBLE_EQ(rate->rate(), 1.0 + kThreads * kEach * 0.5);
    EXPECT_EQ(rate->gathered(), 0.0) << "the next interval starts at 0";
    pass(1.0);
    EXPECT_EQ(rate->rate(), 0.0) << "counted in one interval only";

    rate->appendRelativeChangeFromAnyThread(4.0);
    // Replaces the 4.0 added just before as well: an amount handed in through the any-thread call
    // must not resurface after an absolute value, or the rate would be 7.
    rate->appendAbsoluteValue(3.0);
    EXPECT_DOUBLE_EQ(rate->gathered(), 3.0);
    pass(1.0);
    EXPECT_DOUBLE_EQ(rate->rate(), 3.0);
}

TEST_F(ProfilerTest, ValueProfilers) {
    int calls = 0;
    auto lazy = ZTLazySimpleValueProfiler::create([&] {
        ++calls;
        return base::Value(calls * 10);
    });
    EXPECT_EQ(calls, 0) << "nothing is worked out before it is read";
    EXPECT_EQ(lazy->value(), base::Value(10));
    // The function runs again at each read and its result is not kept, hence 20 after 10.
    EXPECT_EQ(lazy->value(), base::Value(20));
    EXPECT_TRUE(ZTLazySimpleValueProfiler::create(nullptr)->value().isNull());

    auto simple = ZTSimpleValueProfiler::create(base::Value("1024x768"));
    EXPECT_EQ(simple->value(), base::Value("1024x768"));
    try {
        ZTSimpleValueProfiler::create();
        // Reached if create() without a value does not throw; otherwise the test would pass
        // without having checked anything.
        FAIL();
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.name(), base::NSInternalInconsistencyException);
        EXPECT_EQ(e.reason(), "-[ZTSimpleValueProfiler init] not supported. Use initWithObject instead!");
    }
}

TEST_F(ProfilerTest, EveryKindDescribesItsFiguresAsXml) {
    auto cumulative = ZTCumulativeAverageProfiler::create();
    for (double v : {2.0, 4.0, 9.0}) cumulative->append(v);

    auto moving = ZTSimpleMovingAverageProfiler::create(2);
    for (double v : {1.0, 2.0, 2.5}) moving->append(v);

    auto duration = ZTDurationTimerProfiler::create();
    auto event = duration->begin();
    clock->advance(0.5);
    event->end();

    auto eventTimer = ZTEventTimerProfiler::create(1.0);
    auto busy = eventTimer->begin();
    clock->advance(0.25);
    busy->end();
    // The timer ticks once in this pass, turning the event of 0.25 seconds into a duty cycle of
    // 0.250 and a frequency of 1.
    pass(1.0);
    // Read now: later passes tick it again, over intervals without events.
    EXPECT_EQ(eventTimer->profilerInfo()->XMLString(),
              "<EventTimer><Frequency>1.0</Frequency><DutyCycle>0.250</DutyCycle></EventTimer>");

    // By the time the XML is read, the clock is 1.6 seconds past the last tick and a fresh reading
    // would be 0. The expected 10.0000 is thus the stored frequency.
    auto frequency = ZTFrequencyProfiler::create();
    for (int i = 0; i < 11; ++i) {
        frequency->tick();
        clock->advance(0.1);
    }

    auto rate = ZTRateProfiler::create(1.0);
    rate->appendRelativeChange(5.0);
    pass(1.0);

    auto incomplete = ZTTimedEventProfiler::create();
    auto complete = ZTTimedEventProfiler::create();
    // advance fires no timers, so the rate worked out by the pass above is still 5 when its XML is
    // read.
    clock->advance(0.5);
    complete->end();

    struct Case {
        std::shared_ptr<ZTProfilerDelegate> profiler;
        const char* xml;
    };
    // The number of decimals belongs to each kind: two for averages and rates, four for a
    // frequency, six for a duration. A missing value is written as (null), and a date, given in
    // seconds since 1970, is written in UTC.
    const Case cases[] = {
        {cumulative, "<CumulativeAverage>5.00</CumulativeAverage>"},
        {moving, "<MovingAverage>2.25</MovingAverage>"},
        {duration, "<DurationTimer><MovingAverage>0.50</MovingAverage><CumulativeAverage>0.50</CumulativeAverage>"
                   "<LastValue>0.50</LastValue></DurationTimer>"},
        {frequency, "<Frequency>10.0000</Frequency>"},
        {rate, "<Rate>5.00</Rate>"},
        {incomplete, "<Duration>Incomplete</Duration>"},
        {complete, "<Duration>0.500000</Duration>"},
        {ZTSimpleValueProfiler::create(base::Value("768x1024")), "<Value>768x1024</Value>"},
        {ZTSimpleValueProfiler::create(base::Value()), "<Value>(null)</Value>"},
        {ZTSimpleValueProfiler::create(base::Value(42)), "<Value>42</Value>"},
        {ZTSimpleValueProfiler::create(base::Value(2.5)), "<Value>2.5</Value>"},
        {ZTSimpleValueProfiler::create(base::Value(base::Date{1614834367})), "<Value>2021-03-04 05:06:07 +0000</Value>"},
        {ZTLazySimpleValueProfiler::create([] { return base::Value("lazy"); }), "<Value>lazy</Value>"},
        {ZTLazySimpleValueProfiler::create(nullptr), "<Value>(null)</Value>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.profiler->profilerInfo()->XMLString(), c.xml);
}

TEST_F(ProfilerTest, UtilityClocks) {
    EXPECT_EQ(ZTUtility::timestamp(), 500.0);
    std::int64_t before = ZTUtility::longTimestamp();
    EXPECT_EQ(before, 500000);
    for (int i = 0; i < 10; ++i) {
        clock->advance(0.1);
        std::int64_t now = ZTUtility::longTimestamp();
        // 0.1 has no exact binary form, so the clock's seconds can lie a hair off a whole
        // millisecond. Plain truncation could then give steps of 99 or 101; each has to be exactly
        // 100.
        EXPECT_EQ(now - before, 100) << i;
        before = now;
    }
    EXPECT_EQ(ZTUtility::longTimestamp(), 501000);
}

}  // namespace
