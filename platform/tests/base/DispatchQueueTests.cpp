/*
 * Checks where and in what order dispatch queues run their tasks: a serial queue on its own named
 * thread, the main queue on the main run loop, and the global pool on other threads. Work posted
 * to the main queue waits until the loop turns, so tests drive it with runOnce or runUntil. The
 * latter takes a limit, so a lost task fails the test and does not hang it. The test thread itself
 * has to be the main thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"

namespace {

using base::DispatchQueue;
using base::RunLoop;

TEST(DispatchQueue, SerialQueueRunsTasksInOrderOnItsOwnNamedThread) {
    auto queue = DispatchQueue::serial("request");
    EXPECT_EQ(queue->label(), "request");
    EXPECT_FALSE(queue->isCurrent());

    std::vector<int> order;  // touched only on the queue's thread until sync returns
    std::set<std::thread::id> threads;
    std::string name;
    bool current = false;
    // The index is captured by value because the tasks may run after the loop has moved on; the
    // rest is captured by reference and outlives them thanks to the sync below.
    for (int i = 0; i < 100; ++i)
        queue->async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    // This task queues behind the hundred others. Once it returns they have all finished, and
    // their results can be read here without a lock.
    queue->sync([&] {
        name = base::currentThreadName();
        current = queue->isCurrent();
    });
    ASSERT_EQ(order.size(), 100u) << "sync returns after every earlier task has run";
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(name, "request");
    EXPECT_TRUE(current);
}

TEST(DispatchQueue, SyncOnItsOwnQueueRunsInPlaceAndContainsExceptions) {
    auto queue = DispatchQueue::serial("nested");
    bool innerRan = false;
    // The inner sync must run at once: if it were queued, the queue's only thread would wait for
    // itself.
    queue->sync([&] { queue->sync([&] { innerRan = true; }); });
    EXPECT_TRUE(innerRan);

    // The exception does not reach the caller, and the queue's thread survives to run the next
    // task.
    EXPECT_NO_THROW(queue->sync([] { throw std::runtime_error("task fault"); }));
    bool stillWorks = false;
    queue->sync([&] { stillWorks = true; });
    EXPECT_TRUE(stillWorks);
}

TEST(DispatchQueue, MainQueueRunsOnTheMainThreadWhenItsLoopTurns) {
    auto main = DispatchQueue::main();
    EXPECT_TRUE(main->isCurrent());
    bool inPlace = false;
    main->sync([&] { inPlace = true; });
    EXPECT_TRUE(inPlace) << "sync on the main queue from the main thread runs in place";

    auto worker = DispatchQueue::serial("worker");
    std::atomic<bool> ranOnMain{false}, syncReturned{false};
    worker->async([&] {
        main->sync([&] { ranOnMain = base::isMainThread() && main->isCurrent(); });
        syncReturned = true;
    });
    // The worker's sync blocks until this thread turns the loop. Waiting for the worker in any
    // other way here would leave both stuck.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return syncReturned.load(); }, 30));
    EXPECT_TRUE(ranOnMain);

    bool asyncRan = false;
    main->async([&] { asyncRan = true; });
    // Posting from the main thread itself does not run the task in place, unlike sync.
    EXPECT_FALSE(asyncRan);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return asyncRan; }, 30));
}

TEST(DispatchQueue, GlobalPoolRunsTasksOffTheMainThread) {
    auto pool = DispatchQueue::global();
    EXPECT_EQ(pool, DispatchQueue::global());
    EXPECT_FALSE(pool->isCurrent());
    std::atomic<int> done{0}, offMain{0}, current{0};
    // Each task raises done last, so when it reaches 32 the other two counters are final.
    for (int i = 0; i < 32; ++i)
        pool->async([&] {
            if (!base::isMainThread()) ++offMain;
            if (pool->isCurrent()) ++current;
            ++done;
        });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done == 32; }, 30));
    EXPECT_EQ(offMain, 32);
    EXPECT_EQ(current, 32);

    int value = 0;
    pool->sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}

// Leaving the inner scope destroys the queue, which must first finish all 50 tasks: the counter is
// read straight afterwards with no other wait.
TEST(DispatchQueue, DestroyingASerialQueueLetsPostedTasksRun) {
    std::atomic<int> ran{0};
    {
        auto queue = DispatchQueue::serial("short-lived");
        for (int i = 0; i < 50; ++i) queue->async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 50);
}

// Time stands still until the test advances it, so the first turn of the loop finds nothing due.
// Advancing by exactly the delay is enough to make the task run.
TEST(DispatchQueue, AfterOnTheMainQueueFollowsTheVirtualClock) {
    auto clock = base::VirtualClock::create();
    base::Clock::install(clock);
    bool ran = false;
    DispatchQueue::main()->after(0.5, [&] { ran = true; });
    RunLoop::main().runOnce();
    EXPECT_FALSE(ran);
    clock->advance(0.5);
    RunLoop::main().runOnce();
    EXPECT_TRUE(ran);
    // The clock is shared by the process, so the virtual one is taken out again.
    base::Clock::install(nullptr);
}

}  // namespace
