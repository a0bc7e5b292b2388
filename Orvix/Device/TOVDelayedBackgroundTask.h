#pragma once
// Background execution time for a block that runs after a delay: made when the application leaves the
// foreground (the viewer keeps its server session alive this way for the configured keep-alive interval).
//
// Made, it begins a platform background task, schedules a one-shot timer of the delay on the current run loop
// and observes the application's will-terminate and will-enter-foreground notifications. The first of these ends
// the wait:
// - the timer fires: the block runs, and the background task ends 10 s later;
// - the background time runs out: the block runs, the timer stops and the background task ends at once (a task
//   its expiry handler leaves open gets the application stopped by the platform);
// - the application is about to terminate: the block runs (the task ends with the process);
// - the application returns to the foreground: the background task ends at once, the timer stops, the block
//   does not run.
// Nothing records that the block ran: a later trigger runs it again, so the block must be safe to run twice.
//
// Ownership: nobody needs to keep the object; its timer and the platform's expiry handler keep it until both are
// done. Main thread only.
#include <functional>
#include <memory>

#include "platform/base/Object.h"
#include "platform/ui/Application.h"

namespace base {
class Timer;
}

namespace orvix {

class TOVDelayedBackgroundTask : public base::Object {
public:
    using Block = std::function<void()>;

    static void performBackgroundTaskWithBlock(Block block, double delay);
    // The block must be given (an empty one is a fault, reported; nothing is begun).
    static std::shared_ptr<TOVDelayedBackgroundTask> create(Block block, double delay);
    ~TOVDelayedBackgroundTask() override;

    void runTask();
    void endBackgroundTask();
    void timerFired(const std::shared_ptr<base::Timer>& timer);
    void taskExpired();
    void applicationWillEnterForegroundNotification();
    void applicationWillTerminateNotification();

    const Block& task() const { return _task; }
    double delay() const { return _delay; }
    ui::BackgroundTaskIdentifier taskIdentifier() const { return _taskIdentifier; }
    const std::shared_ptr<base::Timer>& taskTimer() const { return _taskTimer; }

    static constexpr double kEndDelay = 10.0;

private:
    TOVDelayedBackgroundTask() = default;
    void start();
    void stopTimer();

    Block _task;
    double _delay = 0;
    ui::BackgroundTaskIdentifier _taskIdentifier = ui::BackgroundTaskInvalid;
    std::shared_ptr<base::Timer> _taskTimer;
};

}  // namespace orvix
