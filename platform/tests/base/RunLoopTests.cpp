/*
 * These tests drive the calling thread's RunLoop through single passes, bounded waits and full
 * runs, with helper threads posting, stopping or flipping a flag from outside. They share that one
 * loop, so a task left in its queue would run inside a later test. The last two tests check which
 * state belongs to a thread: its loop, name and dictionary.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoop.h"

namespace {

using base::RunLoop;

TEST(RunLoop, PostedTasksRunInPostingOrderInALaterPass) {
    auto& loop = RunLoop::current();
    std::vector<std::string> order;
    loop.post([&] {
        order.push_back("a");
        loop.post([&] { order.push_back("c"); });
    });
    loop.post([&] { order.push_back("b"); });
    EXPECT_TRUE(order.empty()) << "post never runs a task synchronously";

    loop.runOnce();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"})) << "a task posted from a task waits for the next pass";
    loop.runOnce();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(RunLoop, NestedPumpingKeepsPostingOrder) {
    auto& loop = RunLoop::current();
    std::vector<std::string> order;
    loop.post([&] {
        order.push_back("outer begins");
        bool innerRan = false;
        loop.post([&] {
            order.push_back("posted inside");
            innerRan = true;
        });
        // The nested wait starts while "posted second" is still queued, so it must take that task
        // before "posted inside". A pass that first moved its whole batch out of the loop's reach
        // would give the reverse order.
        EXPECT_TRUE(loop.runUntil([&] { return innerRan; }, 10));
        order.push_back("outer ends");
    });
    loop.post([&] { order.push_back("posted second"); });
    loop.runOnce();
    // The task posted before the nested wait began runs first, also when the nested pass takes it.
    EXPECT_EQ(order, (std::vector<std::string>{"outer begins", "posted second", "posted inside", "outer ends"}));
    EXPECT_EQ(loop.pendingTaskCount(), 0u);
}

TEST(RunLoop, KeepsEachPostersOrderAcrossThreads) {
    auto& loop = RunLoop::current();
    constexpr int perThread = 500;
    // The tasks that fill these vectors and the predicate that reads their sizes run on the loop's
    // thread, so no lock is needed. The posters only queue the work.
    std::vector<int> seen[2];
    std::vector<std::thread> posters;
    for (int t = 0; t < 2; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) loop.post([&, t, i] { seen[t].push_back(i); });
        });
    EXPECT_TRUE(loop.runUntil([&] { return seen[0].size() + seen[1].size() == 2 * perThread; }, 30));
    for (auto& p : posters) p.join();
    for (auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(perThread));
        for (int i = 0; i < perThread; ++i) EXPECT_EQ(s[i], i);
    }
}

TEST(RunLoop, ContainsExceptionsEscapingTasks) {
    auto& loop = RunLoop::current();
    bool after = false;
    loop.post([] { throw base::Exception(base::NSInternalInconsistencyException, "broken"); });
    loop.post([] { throw std::runtime_error("plain"); });
    // An int has no std::exception base, so containing it takes a catch-all handler. The three
    // throwing tasks and the one after them must get through a single pass.
    loop.post([] { throw 42; });
    loop.post([&] { after = true; });
    EXPECT_NO_THROW(loop.runOnce());
    EXPECT_TRUE(after);
}

TEST(RunLoop, RunUntilSeesStateOfOtherThreadsAndHonoursItsBound) {
    auto& loop = RunLoop::current();
    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });  // no post: the loop must look at the predicate by itself
    EXPECT_TRUE(loop.runUntil([&] { return flag.load(); }, 30));
    setter.join();

    // With a predicate that stays false, runUntil returns false, and not before the 0.05 seconds
    // have passed.
    double start = base::Clock::real()->monotonicSeconds();
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.05));
    EXPECT_GE(base::Clock::real()->monotonicSeconds() - start, 0.05);
}

TEST(RunLoop, RunUntilIsBoundedByRealTimeUnderAVirtualClock) {
    auto clock = base::VirtualClock::create();
    base::Clock::install(clock);
    // The virtual clock stands still here, so a deadline measured on it would not arrive and the
    // call would hang.
    EXPECT_FALSE(RunLoop::current().runUntil([] { return false; }, 0.05));
    EXPECT_EQ(clock->monotonicSeconds(), 1000.0) << "waiting does not move virtual time";
    // The checks above are EXPECTs, so a failing one still reaches this line and the virtual clock
    // does not stay installed for later tests.
    base::Clock::install(nullptr);
}

TEST(RunLoop, RunEndsOnStopFromATaskOrAnotherThread) {
    auto& loop = RunLoop::current();
    int ran = 0;
    loop.post([&] { ++ran; });
    loop.post([&] { loop.stop(); });
    loop.run();
    EXPECT_EQ(ran, 1);

    std::atomic<bool> running{false};
    loop.post([&] { running = true; });
    // Waiting for the flag makes stop() arrive while run() is already executing tasks, not before
    // it has begun.
    std::thread stopper([&] {
        while (!running) std::this_thread::yield();
        loop.stop();
    });
    loop.run();
    stopper.join();
    EXPECT_TRUE(running);
}

TEST(RunLoop, MainLoopBelongsToTheMainThread) {
    EXPECT_TRUE(base::isMainThread());
    EXPECT_EQ(&RunLoop::main(), &RunLoop::current());
    EXPECT_TRUE(RunLoop::main().isCurrent());

    // Each flag starts at the opposite of what is expected, so the checks fail if the thread
    // doesn't assign them.
    bool otherIsMain = true, otherLoopIsMain = true, mainIsCurrentThere = true;
    std::thread other([&] {
        otherIsMain = base::isMainThread();
        otherLoopIsMain = &RunLoop::current() == &RunLoop::main();
        mainIsCurrentThere = RunLoop::main().isCurrent();
    });
    other.join();
    EXPECT_FALSE(otherIsMain);
    EXPECT_FALSE(otherLoopIsMain);
    EXPECT_FALSE(mainIsCurrentThere);
}

TEST(Thread, NamesAndDictionariesArePerThread) {
    base::currentThreadDictionary().set("probe", "main's");
    EXPECT_EQ(base::currentThreadName(), "main");
    std::string otherName, otherProbe = "unset";
    std::thread other([&] {
        // At 25 characters the name exceeds the 15 that Linux keeps for a thread, so reading it
        // back whole shows that it isn't cut to that limit.
        base::setCurrentThreadName("a rather long worker name");
        otherName = base::currentThreadName();
        otherProbe = base::currentThreadDictionary()["probe"].textValue("absent");
        base::currentThreadDictionary().set("probe", "other's");
    });
    other.join();
    EXPECT_EQ(otherName, "a rather long worker name");
    EXPECT_EQ(otherProbe, "absent");
    EXPECT_EQ(base::currentThreadDictionary()["probe"].textValue(), "main's");
    // The main thread's dictionary outlives the test, so the probe is taken out again.
    base::currentThreadDictionary().remove("probe");
}

}  // namespace
