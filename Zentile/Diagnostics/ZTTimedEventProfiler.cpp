/*
 * Stamps the start and end of an event and publishes its completion. Creation sets the begin time,
 * and end sets the end time before firing, so subscribers can read a finished duration. A negative
 * end time marks an event that has not ended, which is how the destructor knows whether completion
 * is still owed.
 */
#include "Zentile/Diagnostics/ZTTimedEventProfiler.h"

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Events/ZTMainThreadCall.h"
#include "Zentile/Utility/ZTUtility.h"

namespace zentile {

ZTTimedEventProfiler::ZTTimedEventProfiler() : _completedEvent(ZTEventPublisher::eventPublisher()) {}

std::shared_ptr<ZTTimedEventProfiler> ZTTimedEventProfiler::create() {
    auto event = std::shared_ptr<ZTTimedEventProfiler>(new ZTTimedEventProfiler);
    event->_beginTime = ZTUtility::timestamp();
    return event;
}

ZTTimedEventProfiler::~ZTTimedEventProfiler() {
    if (_endTime >= 0) return;
    _endTime = ZTUtility::timestamp();
    auto standIn = std::shared_ptr<ZTTimedEventProfiler>(new ZTTimedEventProfiler);
    standIn->_beginTime = _beginTime;
    standIn->_endTime = _endTime;
    // A destructor must not throw: a subscriber's failure is logged and ends here.
    ZTRunContained([&] { _completedEvent->fireEvent(base::Value(standIn)); }, "Completion of a timed event");
}

void ZTTimedEventProfiler::begin() { _beginTime = ZTUtility::timestamp(); }

void ZTTimedEventProfiler::end() {
    _endTime = ZTUtility::timestamp();
    _completedEvent->fireEvent(base::Value(shared_from_this()));
}

}  // namespace zentile
