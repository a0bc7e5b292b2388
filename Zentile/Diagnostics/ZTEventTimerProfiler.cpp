/*
 * Gathers the begin and end times of completed events and turns them into two figures at each
 * timer tick. Completions reach addCompletedEvent from onEventComplete or directly, and it stores
 * two entries under the lock. tick() sorts and sweeps these entries, empties the list for the next
 * interval and passes the results to store(), which tells observers about changes.
 */
#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"

#include <algorithm>

#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Utility/ZTUtility.h"
#include "platform/base/Selector.h"
#include "platform/base/Timer.h"

namespace zentile {

namespace {

const base::Selector kOnEventComplete(&ZTEventTimerProfiler::onEventComplete, "onEventComplete");

bool sortOnTimeThenActive(const ZTEventTimerProfiler::Entry& a, const ZTEventTimerProfiler::Entry& b) {
    if (a.time != b.time) return a.time < b.time;
    // At equal times a begin sorts before an end. Events 1 to 2 and 2 to 3 thus form one span, and
    // an event of zero length does not take the open count below zero.
    return a.active > b.active;
}

}  // namespace

std::shared_ptr<ZTEventTimerProfiler> ZTEventTimerProfiler::create() { return create(1.0); }

std::shared_ptr<ZTEventTimerProfiler> ZTEventTimerProfiler::create(double interval) {
    auto profiler = std::shared_ptr<ZTEventTimerProfiler>(new ZTEventTimerProfiler);
    profiler->initWithInterval(interval);
    return profiler;
}

void ZTEventTimerProfiler::initWithInterval(double interval) {
    // Set before the timer starts, so the first tick measures from creation. This runs outside the
    // constructor because weak_from_this needs an owning shared_ptr.
    _lastTick = ZTUtility::timestamp();
    _timer = base::Timer::scheduledTimer(interval, weak_from_this(), base::Selector(&ZTEventTimerProfiler::tick, "tick"),
                                         {}, true);
}

ZTEventTimerProfiler::~ZTEventTimerProfiler() {
    if (_timer) _timer->invalidate();
}

std::shared_ptr<ZTTimedEventProfiler> ZTEventTimerProfiler::begin() {
    auto event = ZTTimedEventProfiler::create();
    event->completedEvent()->addSubscriber(weak_from_this(), kOnEventComplete);
    return event;
}

void ZTEventTimerProfiler::onEventComplete(std::shared_ptr<ZTTimedEventProfiler> event) {
    if (event) addCompletedEvent(event->beginTime(), event->endTime());
}

double ZTEventTimerProfiler::now() { return ZTUtility::timestamp(); }

void ZTEventTimerProfiler::addCompletedEvent(double beginTime, double endTime) {
    std::lock_guard<std::mutex> guard(_lock);
    // Both entries go in under one lock, so a tick can't see a begin without its end and the open
    // count returns to zero.
    _beginAndEndTimes.push_back({beginTime, +1});
    _beginAndEndTimes.push_back({endTime, -1});
}

void ZTEventTimerProfiler::tick(const std::shared_ptr<base::Timer>&) {
    double dutyCycle = 0;
    double frequency = 0;
    {
        std::lock_guard<std::mutex> guard(_lock);
        double now = ZTUtility::timestamp();
        double elapsed = now - _lastTick;
        std::sort(_beginAndEndTimes.begin(), _beginAndEndTimes.end(), sortOnTimeThenActive);
        double busy = 0;
        double spanStart = 0;
        int open = 0;
        // Overlapping events are counted once. With events 1.0 to 1.4, 1.2 to 1.6 and 2.0 to 2.1,
        // the spans are 0.6 and 0.1, so busy is 0.7. Over 1 second that is a duty cycle of 0.7
        // and, from 6 entries, a frequency of 3.
        for (const auto& entry : _beginAndEndTimes) {
            if (open == 0) spanStart = entry.time;
            open += entry.active;
            if (open == 0) busy += entry.time - spanStart;
        }
        // Two ticks in the same instant measure nothing.
        if (elapsed > 0) {
            dutyCycle = busy / elapsed;
            frequency = static_cast<double>(_beginAndEndTimes.size()) * 0.5 / elapsed;
        }
        _lastTick = now;
        _beginAndEndTimes.clear();
    }
    // Called after the block above has released the lock, because store() takes the same
    // non-recursive mutex.
    store(_dutyCycle, dutyCycle, "dutyCycle");
    store(_frequency, frequency, "frequency");
}

void ZTEventTimerProfiler::store(double& field, double value, const char* key) {
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (field == value) return;
    }
    // Announced without the lock, so an observer may read dutyCycle() or frequency() from its
    // callback without deadlock.
    willChangeValueForKey(key);
    {
        std::lock_guard<std::mutex> guard(_lock);
        field = value;
    }
    didChangeValueForKey(key);
}

double ZTEventTimerProfiler::dutyCycle() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _dutyCycle;
}

double ZTEventTimerProfiler::frequency() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _frequency;
}

}  // namespace zentile
