/*
 * Times events and folds their durations into two averages. begin() subscribes this profiler to a
 * new event's completion, and onEventCompleted then feeds the duration to both inner profilers and
 * copies their results into the fields that the getters return.
 */
#include "Zentile/Diagnostics/ZTDurationTimerProfiler.h"

#include "Zentile/Diagnostics/ZTCumulativeAverageProfiler.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTSimpleMovingAverageProfiler.h"
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "platform/base/Selector.h"

namespace zentile {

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
    // The subscription is given a weak pointer, so an event still running does not have to keep
    // this profiler alive.
    event->completedEvent()->addSubscriber(weak_from_this(), kOnEventCompleted);
    return event;
}

void ZTDurationTimerProfiler::onEventCompleted(std::shared_ptr<ZTTimedEventProfiler> event) {
    if (!event) {
        ZTLogError("Unable to obtain Timer in callback!");
        return;
    }
    // Unsubscribing first means the event is counted once. The selector must be the one given to
    // addSubscriber in begin().
    event->completedEvent()->removeSubscriber(this, kOnEventCompleted);
    _lastValue = event->duration();
    _movingAverage->append(_lastValue);
    _movingAverageValue = _movingAverage->value();
    _cumulativeAverage->append(_lastValue);
    _cumulativeAverageValue = _cumulativeAverage->value();
}

}  // namespace zentile
