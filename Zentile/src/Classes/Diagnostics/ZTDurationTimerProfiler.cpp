/*
 * Times operations and keeps the last duration together with a moving and a cumulative average.
 * begin hands out a timed event and subscribes to its completion; onEventCompleted then
 * unsubscribes, reads the duration and feeds both averages. Nothing is recorded for an event that
 * never completes.
 */
#include "Diagnostics/ZTDurationTimerProfiler.h"

#include "Diagnostics/ZTCumulativeAverageProfiler.h"
#include "Log/ZTLog.h"
#include "Diagnostics/ZTSimpleMovingAverageProfiler.h"
#include "Diagnostics/ZTTimedEventProfiler.h"
#include "Events/ZTEventPublisher.h"
#include "base/Selector.h"

namespace {
const base::Selector kOnEventCompleted(&ZTDurationTimerProfiler::onEventCompleted, "onEventCompleted");
}

std::shared_ptr<ZTDurationTimerProfiler> ZTDurationTimerProfiler::create() { return create(10); }

std::shared_ptr<ZTDurationTimerProfiler> ZTDurationTimerProfiler::create(std::uint64_t size) {
    auto profiler = std::shared_ptr<ZTDurationTimerProfiler>(new ZTDurationTimerProfiler);
    profiler->_movingAverage = ZTSimpleMovingAverageProfiler::create(size);
    profiler->_cumulativeAverage = ZTCumulativeAverageProfiler::create();
    return profiler;
}

std::shared_ptr<ZTTimedEventProfiler> ZTDurationTimerProfiler::begin() {
    auto event = ZTTimedEventProfiler::create();
    // Subscribed through a weak pointer, so a pending event is no reason for this profiler to stay
    // alive.
    event->completedEvent()->addSubscriber(weak_from_this(), kOnEventCompleted);
    return event;
}

void ZTDurationTimerProfiler::onEventCompleted(std::shared_ptr<ZTTimedEventProfiler> event) {
    if (!event) {
        ZTLogError("Unable to obtain Timer in callback!");
        return;
    }
    event->completedEvent()->removeSubscriber(this, kOnEventCompleted);
    _lastValue = event->duration();
    // Each average takes the new duration before it is read, so the cached results include this
    // event.
    _movingAverage->append(_lastValue);
    _movingAverageValue = _movingAverage->value();
    _cumulativeAverage->append(_lastValue);
    _cumulativeAverageValue = _cumulativeAverage->value();
}
