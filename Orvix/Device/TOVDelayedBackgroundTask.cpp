/*
 * Runs a block after a delay while holding background time from the platform. The object keeps
 * itself alive through the expiration handler and the timer, so callers need not store it. The
 * timer or the expiry leads to runTask, and endBackgroundTask gives the time back; a return to the
 * foreground ends the wait, and termination calls the block directly.
 */
#include "Orvix/Device/TOVDelayedBackgroundTask.h"

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "platform/base/DelayedPerform.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"

namespace orvix {

using namespace zentile;

void TOVDelayedBackgroundTask::performBackgroundTaskWithBlock(Block block, double delay) {
    create(std::move(block), delay);  // it keeps itself
}

std::shared_ptr<TOVDelayedBackgroundTask> TOVDelayedBackgroundTask::create(Block block, double delay) {
    auto task = std::shared_ptr<TOVDelayedBackgroundTask>(new TOVDelayedBackgroundTask);
    // The assertion yields true when its condition fails. An empty block thus returns an object
    // that was never started, with no timer, observer or background time.
    if (ZTAssertInClass("TOVDelayedBackgroundTask", static_cast<bool>(block), "Internal Error", "task != nil")) return task;
    task->_task = std::move(block);
    task->_delay = delay;
    task->start();
    return task;
}

void TOVDelayedBackgroundTask::start() {
    // Needs an owning shared_ptr, which is why create calls start after construction and the
    // constructor does not.
    auto self = std::static_pointer_cast<TOVDelayedBackgroundTask>(shared_from_this());
    // The handler and the timer hold the object, as the platform's would; each lets go when it is done.
    _taskIdentifier = ui::Application::sharedApplication()->beginBackgroundTask([self] { self->taskExpired(); });
    _taskTimer = base::Timer::scheduledTimer(_delay, false, [self](base::Timer& timer) {
        self->timerFired(std::static_pointer_cast<base::Timer>(timer.shared_from_this()));
    });
    // The observers hold the object weakly, so that being registered does not keep it alive.
    std::weak_ptr<TOVDelayedBackgroundTask> weak = self;
    auto center = base::NotificationCenter::defaultCenter();
    center->addObserver(weak, ui::ApplicationWillTerminateNotification, nullptr, [weak](const base::Notification&) {
        if (auto s = weak.lock()) s->applicationWillTerminateNotification();
    });
    center->addObserver(weak, ui::ApplicationWillEnterForegroundNotification, nullptr, [weak](const base::Notification&) {
        if (auto s = weak.lock()) s->applicationWillEnterForegroundNotification();
    });
}

TOVDelayedBackgroundTask::~TOVDelayedBackgroundTask() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    if (_taskTimer) _taskTimer->invalidate();
}

void TOVDelayedBackgroundTask::stopTimer() {
    if (!_taskTimer) return;
    auto timer = std::move(_taskTimer);  // invalidating lets go of the block that holds this object
    _taskTimer.reset();
    // The timer's block may hold the last reference, so this one keeps the object alive until
    // invalidate returns.
    auto keep = shared_from_this();
    timer->invalidate();
}

void TOVDelayedBackgroundTask::runTask() {
    auto keep = shared_from_this();
    if (_task) _task();
    // Drops an end still pending from an earlier run, so that the delay counts from the latest
    // one.
    base::DelayedPerform::cancelPreviousPerformRequests(this, base::Selector(&TOVDelayedBackgroundTask::endBackgroundTask));
    base::DelayedPerform::performAfterDelay(keep, base::Selector(&TOVDelayedBackgroundTask::endBackgroundTask, "endBackgroundTask"),
                                            kEndDelay);
}

void TOVDelayedBackgroundTask::endBackgroundTask() {
    if (_taskIdentifier == ui::BackgroundTaskInvalid) return;
    auto keep = shared_from_this();
    auto identifier = _taskIdentifier;
    // Cleared before the call, so that a late or nested call returns at the check above and each
    // identifier is ended once.
    _taskIdentifier = ui::BackgroundTaskInvalid;
    ui::Application::sharedApplication()->endBackgroundTask(identifier);
}

void TOVDelayedBackgroundTask::timerFired(const std::shared_ptr<base::Timer>&) {
    auto keep = shared_from_this();
    _taskTimer.reset();  // a one-shot timer is done once it fired
    runTask();
}

void TOVDelayedBackgroundTask::taskExpired() {
    auto keep = shared_from_this();
    // Must come before the cancel below, since runTask itself schedules the delayed end.
    runTask();
    stopTimer();
    // The time is up: waiting 10 s more would outlast it.
    base::DelayedPerform::cancelPreviousPerformRequests(this, base::Selector(&TOVDelayedBackgroundTask::endBackgroundTask));
    endBackgroundTask();
}

void TOVDelayedBackgroundTask::applicationWillEnterForegroundNotification() {
    auto keep = shared_from_this();
    endBackgroundTask();
    // Coming back before the timer fires calls the block off: with a delay of 30 s and a return
    // after 5 s, the timer never runs it.
    stopTimer();
}

void TOVDelayedBackgroundTask::applicationWillTerminateNotification() {
    auto keep = shared_from_this();
    if (_task) _task();
}

}  // namespace orvix
