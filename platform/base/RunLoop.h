#pragma once
// A per-thread loop of posted tasks and timers.
//
// Guarantees:
// - post() never runs the task synchronously, from any thread. Tasks run on the loop's thread in posting order,
//   each in a pass that started after it was posted, so a task posted from inside a task runs in a later pass.
// - The loop is re-entrant: runFor, runUntil and runOnce may be called from inside a task or a timer (a synchronous
//   wait pumps in place). Nested passes take tasks from the same queue, so posting order holds across nesting.
// - An exception escaping a task or a timer is logged and contained; the loop goes on.
// - Timers fire on the loop of the thread that scheduled them, once they are due by the installed clock. Under a
//   VirtualClock they become due only when the clock is advanced; advancing wakes every loop, so due timers fire
//   on its next pass.
// Non-guarantees: no order between timers and tasks of the same pass; a task posted to a loop whose thread has
// ended (or never runs its loop) never runs.
//
// Time: runFor counts the installed clock. Under a VirtualClock runFor lets that much virtual time pass itself,
// stepping the clock from one due timer of this loop to the next, so a pause in code under test neither hangs nor
// waits for real. runUntil's timeout is always real time: it bounds a wait for work of other threads, which virtual
// time does not measure.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/Thread.h"

namespace base {

class RunLoopSource;
class Timer;

class RunLoop {
public:
    // The main thread's loop (see isMainThread()).
    static RunLoop& main();
    // The calling thread's loop, created on first use.
    static RunLoop& current();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

    // Any thread.
    void post(std::function<void()> task);

    // On the loop's own thread only.
    // Runs until stop(). A stop() that comes while no run() is active ends the next run() at once; stops that come
    // before the loop looks coalesce into one.
    void run();
    void runFor(double seconds);
    // True when the predicate held (it is tested before the first pass, after every pass and at least every 10 ms).
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    // One pass: the tasks posted before it began and the timers due now; never waits.
    void runOnce();

    // Any thread. Ends the innermost active run().
    void stop();
    bool isCurrent() const;
    // A shared pointer to this loop, for holding it from other threads (loops outlive their threads while held).
    std::shared_ptr<RunLoop> handle() const { return _self.lock(); }

    // Any thread: schedules the timer on this loop, due one interval from now by the installed clock.
    void addTimer(const std::shared_ptr<Timer>& timer);
    // Any thread.
    void removeTimer(const Timer* timer);
    std::size_t pendingTaskCount() const;

    // Wakes every loop so it looks at its timers again (the installed clock changed or moved).
    static void wakeAll();

    // On the loop's own thread: the source of outside events this loop serves, replacing any earlier one;
    // nullptr serves none.
    void setSource(std::shared_ptr<RunLoopSource> source);
    std::shared_ptr<RunLoopSource> source() const;

private:
    explicit RunLoop(std::thread::id thread);
    static std::shared_ptr<RunLoop> make(std::thread::id thread);
    friend class Timer;

    struct Task {
        std::uint64_t sequence;
        std::function<void()> work;
    };
    struct ScheduledTimer {
        std::shared_ptr<Timer> timer;
        double fireTime;
        std::uint64_t order;
    };

    // Runs the pass's tasks and due timers; returns whether anything ran.
    bool runPass();
    bool runDueTimers();
    // Waits up to maxSeconds of real time for a post, a wake or a real-clock timer to come due.
    void waitForWork(double maxSeconds, bool wakeOnStop);
    // The earliest fire time of a scheduled timer, or +infinity.
    double nextFireTime() const;
    bool hasReadyTask() const;
    void wake();
    // Ends a wait of the loop's thread after the caller changed what it waits for (notifies outside the lock).
    void signal(std::shared_ptr<RunLoopSource> source);
    void rescheduleAfterFire(const Timer* timer, double fireTime, double now);
    // Timer::setFireDate and fireDate: the scheduled timer's fire time on the monotonic clock.
    void moveTimer(const Timer* timer, double fireTime);
    std::optional<double> fireTimeOf(const Timer* timer) const;

    std::weak_ptr<RunLoop> _self;
    const std::thread::id _thread;
    mutable std::mutex _lock;
    // The loop's thread sleeps on this word (a futex) when it has no source; every wake-up moves it. A
    // condition variable costs a third system call per hand-off: the woken thread takes its mutex back in the
    // contended state, so its next unlock calls the kernel although nobody waits.
    std::atomic<std::uint32_t> _wakeWord{0};
    std::atomic<int> _sleepers{0};
    std::deque<Task> _tasks;
    std::uint64_t _nextSequence = 0;
    std::vector<ScheduledTimer> _timers;
    std::uint64_t _nextTimerOrder = 0;
    bool _stopRequested = false;
    std::shared_ptr<RunLoopSource> _source;
};

}  // namespace base
