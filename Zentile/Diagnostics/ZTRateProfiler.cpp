/*
 * Turns the amounts gathered between timer ticks into a rate, dividing by the time that really
 * passed rather than by the nominal window, so a late tick does not inflate the result.
 */
#include "Zentile/Diagnostics/ZTRateProfiler.h"

#include "Zentile/Utility/ZTUtility.h"
#include "platform/base/Selector.h"
#include "platform/base/Timer.h"

namespace zentile {

std::shared_ptr<ZTRateProfiler> ZTRateProfiler::create() { return create(1.0); }

std::shared_ptr<ZTRateProfiler> ZTRateProfiler::create(double window) {
    auto profiler = std::shared_ptr<ZTRateProfiler>(new ZTRateProfiler);
    // Must follow the shared_ptr's construction: weak_from_this is empty until one owns the
    // profiler.
    profiler->initWithWindow(window);
    return profiler;
}

void ZTRateProfiler::initWithWindow(double window) {
    _lastUpdate = ZTUtility::timestamp();
    _updateTimer = base::Timer::scheduledTimer(
        window, weak_from_this(), base::Selector(&ZTRateProfiler::onUpdateTimer, "onUpdateTimer"), {}, true);
}

ZTRateProfiler::~ZTRateProfiler() {
    if (_updateTimer) _updateTimer->invalidate();
}

void ZTRateProfiler::onUpdateTimer(const std::shared_ptr<base::Timer>&) {
    double now = ZTUtility::timestamp();
    double dt = now - _lastUpdate;
    _lastUpdate = now;
    // Reads and zeroes in one step, so a change added concurrently counts in the next interval
    // instead of being lost.
    _value += _fromOtherThreads.exchange(0);
    // Two updates in the same instant measure nothing.
    _rate = dt > 0 ? _value / dt : 0;
    _value = 0;
}

}  // namespace zentile
