#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/RunLoopSource.h"
#include "platform/base/Timer.h"

namespace {

using base::RunLoop;

// An outside queue of numbered events, filled by other threads, as a window system's would be.
class ScriptedSource : public base::RunLoopSource {
public:
    void deliver(int event) {
        std::lock_guard<std::mutex> guard(_lock);
        _events.push_back(event);
        _changed.notify_all();
    }
    // Blocks the calling thread until the loop sits in wait.
    void awaitWaiting() {
        std::unique_lock<std::mutex> guard(_lock);
        _changed.wait(guard, [&] { return _waiting; });
    }

    bool dispatch() override {
        std::deque<int> taken;
        {
            std::lock_guard<std::mutex> guard(_lock);
            taken.swap(_events);
        }
        for (int e : taken) handled.push_back(e);
        return !taken.empty();
    }
    void wait(double maxSeconds) override {
        std::unique_lock<std::mutex> guard(_lock);
        ++waits;
        longestWait = std::max(longestWait, maxSeconds);
        _waiting = true;
        _changed.notify_all();
        _changed.wait_for(guard, std::chrono::duration<double>(maxSeconds), [&] { return _woken || !_events.empty(); });
        _waiting = false;
        _woken = false;
    }
    void wakeUp() override {
        std::lock_guard<std::mutex> guard(_lock);
        _woken = true;
        _changed.notify_all();
    }

    std::vector<int> handled;  // the loop's thread only
    int waits = 0;
    double longestWait = 0;

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<int> _events;
    bool _woken = false;
    bool _waiting = false;
};

struct InstalledSource {
    std::shared_ptr<ScriptedSource> source = std::make_shared<ScriptedSource>();
    InstalledSource() { RunLoop::current().setSource(source); }
    ~InstalledSource() { RunLoop::current().setSource(nullptr); }
};

TEST(RunLoopSource, EachPassDispatchesAndAnIdleLoopWaitsInTheSourceUntilItsNextTimer) {
    InstalledSource installed;
    auto& source = *installed.source;
    auto& loop = RunLoop::current();

    source.deliver(1);
    source.deliver(2);
    loop.runOnce();
    EXPECT_EQ(source.handled, (std::vector<int>{1, 2}));
    EXPECT_EQ(source.waits, 0) << "a pass never waits";

    // Waiting is the source's, bounded by the timer that comes due.
    bool fired = false;
    auto timer = base::Timer::scheduledTimer(0.05, false, [&](base::Timer&) { fired = true; });
    loop.runFor(0.3);
    EXPECT_TRUE(fired);
    EXPECT_GT(source.waits, 0);
    EXPECT_LE(source.longestWait, 0.3 + 1e-9);

    // An event of another thread ends the wait and is dispatched in the next pass.
    std::thread outside([&] {
        source.awaitWaiting();
        source.deliver(3);
    });
    EXPECT_TRUE(loop.runUntil([&] { return source.handled.size() == 3; }, 10));
    outside.join();
    EXPECT_EQ(source.handled.back(), 3);
}

TEST(RunLoopSource, PostsAndStopsOfOtherThreadsEndAWaitInTheSource) {
    InstalledSource installed;
    auto& source = *installed.source;
    auto& loop = RunLoop::current();
    auto real = base::Clock::real();

    // Without a wake-up, run() would sit in the source for its longest wait (a minute).
    for (bool byPost : {true, false}) {
        SCOPED_TRACE(byPost ? "post" : "stop");
        std::thread outside([&] {
            source.awaitWaiting();
            if (byPost) loop.post([&] { loop.stop(); });
            else loop.stop();
        });
        double started = real->monotonicSeconds();
        loop.run();
        outside.join();
        EXPECT_LT(real->monotonicSeconds() - started, 10.0);
    }
}

}  // namespace
