#pragma once
// Events from outside the process (a window system's queue) that a run loop serves beside its tasks and timers.
//
// A loop with a source lets the source do its idle waiting: when the loop has nothing to run, it calls wait with
// the time until its next timer, and the source blocks on its own queue, so the loop sleeps until an outside event,
// a post or a timer, and never polls. Every post, stop, timer change or clock change calls wakeUp (from any thread),
// which must end a wait in progress and make the next wait return at once when none is in progress: a wake-up
// that comes between the loop's last look and the wait is never lost. Each pass of the loop calls dispatch, which
// handles what has arrived without waiting.
namespace base {

class RunLoopSource {
public:
    virtual ~RunLoopSource() = default;

    // On the loop's thread, once per pass: handles the events that have arrived; answers whether there were any.
    virtual bool dispatch() = 0;
    // On the loop's thread, when the loop is idle: returns when an event arrives, wakeUp is called, or maxSeconds
    // (real time) have passed.
    virtual void wait(double maxSeconds) = 0;
    // Any thread, at any time.
    virtual void wakeUp() = 0;
};

}  // namespace base
