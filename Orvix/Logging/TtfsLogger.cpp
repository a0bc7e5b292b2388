/*
 * Follows start and end notifications and works out the seconds between them. create() subscribes
 * the logger, each event then moves the state under the lock, and a completed measurement goes to
 * the delegate. resetTtfsLogger() touches no instance directly but posts a start that arrives by
 * the same route. calculateAndLogTime() is a side path that measures from the stored start without
 * changing the state.
 */
#include "Orvix/Logging/TtfsLogger.h"

#include <algorithm>
#include <cctype>

#include "Orvix/Services/AppServices.h"
#include "platform/base/Clock.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/TextValues.h"

namespace orvix {

std::shared_ptr<TtfsLogger> TtfsLogger::create() {
    auto logger = std::shared_ptr<TtfsLogger>(new TtfsLogger);
    // The block captures a weak pointer. A strong one would keep the logger alive for as long as
    // it is registered, and the destructor that unregisters it would not run.
    std::weak_ptr<TtfsLogger> weak = logger;
    base::NotificationCenter::defaultCenter()->addObserver(weak, TimeToFirstSliceEventNotification, nullptr,
                                                           [weak](const base::Notification& n) {
                                                               if (auto self = weak.lock()) self->onTimeToFirstSliceEvent(n);
                                                           });
    return logger;
}

TtfsLogger::~TtfsLogger() { base::NotificationCenter::defaultCenter()->removeObserver(this); }

void TtfsLogger::onTimeToFirstSliceEvent(const base::Notification& notification) {
    long state = static_cast<long>(notification.userInfo[TtfsStateKey].integerValue());
    const base::Date* time = notification.userInfo[TtfsTimeKey].date();
    std::optional<double> elapsed;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        if (state == Started) {
            _currentState = Started;
            // A start without a moment clears the stored one, so the next end is not measured from
            // an older start.
            _startTime = time ? std::optional<base::Date>(*time) : std::nullopt;
        } else if (state == Finished && _currentState == Started) {
            // The start time is kept here. With a start at 100.0 and an end at 102.5 the result is
            // 2.5; a second end finds Finished, falls to the last branch and clears the start.
            _currentState = Finished;
            // A start or an end without its moment measures nothing.
            if (time && _startTime) elapsed = time->timeIntervalSince1970 - _startTime->timeIntervalSince1970;
        } else {
            _currentState = Idle;
            _startTime.reset();
        }
    }
    if (elapsed) sendTtfsLogToServer(*elapsed);
}

// Reports again on each call while a start is stored, and a date before the start gives a negative
// time.
void TtfsLogger::calculateAndLogTime(const base::Date& date) {
    auto start = startTime();
    if (!start) return;
    sendTtfsLogToServer(date.timeIntervalSince1970 - start->timeIntervalSince1970);
}

void TtfsLogger::sendTtfsLogToServer(double seconds) {
    // Without a live delegate the measurement is dropped, not kept for later.
    if (auto d = delegate())
        d->performAction(base::Dictionary{{WorkflowActionTypeKey, TtfsLogWorkflowAction}, {"ActionParam", seconds}});
}

void TtfsLogger::resetTtfsLogger() {
    base::NotificationCenter::defaultCenter()->postNotification(
        TimeToFirstSliceEventNotification, nullptr,
        base::Dictionary{{TtfsStateKey, static_cast<long>(Started)}, {TtfsTimeKey, base::wallNow()}});
}

unsigned long TtfsLogger::stateForString(const std::string& text) {
    const std::string lower = base::asciiLowercased(text);
    if (lower == "started") return Started;
    if (lower == "finished") return Finished;
    return Idle;
}

std::optional<base::Date> TtfsLogger::startTime() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _startTime;
}

unsigned long TtfsLogger::currentState() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _currentState;
}

std::shared_ptr<TtfsLoggerDelegate> TtfsLogger::delegate() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // The weak pointer is promoted under the lock, and the strong result keeps the delegate alive
    // during the caller's use of it.
    return _delegate.lock();
}

void TtfsLogger::setDelegate(std::weak_ptr<TtfsLoggerDelegate> delegate) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    _delegate = std::move(delegate);
}

}  // namespace orvix
