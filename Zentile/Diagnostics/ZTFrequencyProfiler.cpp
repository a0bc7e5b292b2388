/*
 * Keeps recent tick times in order and derives a rate from them. tick() adds a time, drops those
 * outside the window and stores the rate; frequency() also drops old ticks but leaves the stored
 * figure alone.
 */
#include "Zentile/Diagnostics/ZTFrequencyProfiler.h"

#include <algorithm>

#include "Zentile/Utility/ZTUtility.h"

namespace zentile {

std::shared_ptr<ZTFrequencyProfiler> ZTFrequencyProfiler::create() { return create(1000); }

std::shared_ptr<ZTFrequencyProfiler> ZTFrequencyProfiler::create(std::int64_t windowMs) {
    auto profiler = std::shared_ptr<ZTFrequencyProfiler>(new ZTFrequencyProfiler);
    profiler->_windowMs = windowMs;
    return profiler;
}

double ZTFrequencyProfiler::frequencyOfRetainedTicks() const {
    if (_tickValues.size() < 2) return 0.0;
    std::int64_t span = _tickValues.back() - _tickValues.front();
    // Ticks all within one millisecond give no measurable rate.
    if (span <= 0) return 0.0;
    // The rate counts the gaps between ticks: ticks at 0, 250 and 500 ms make 2 gaps in 0.5 s, so
    // 4 per second.
    return static_cast<double>(_tickValues.size() - 1) / (static_cast<double>(span) / 1000.0);
}

void ZTFrequencyProfiler::tick() {
    _tickValues.push_back(ZTUtility::longTimestamp());
    clearDeadValues();
    _frequency = frequencyOfRetainedTicks();
}

void ZTFrequencyProfiler::clearDeadValues(std::int64_t now) {
    if (_tickValues.empty()) return;
    if (now < 0) now = ZTUtility::longTimestamp();
    const std::int64_t oldest = now - _windowMs;
    // Relies on times in ascending order. With a window of 1000 and now at 5000, a tick at 4000 is
    // kept; if none is live, the list becomes empty.
    auto firstLive = std::find_if(_tickValues.begin(), _tickValues.end(), [&](std::int64_t t) { return t >= oldest; });
    if (firstLive != _tickValues.begin()) _tickValues = std::vector<std::int64_t>(firstLive, _tickValues.end());
}

double ZTFrequencyProfiler::frequency() {
    clearDeadValues();
    return frequencyOfRetainedTicks();
}

void ZTFrequencyProfiler::reset() {
    _tickValues.clear();
    _frequency = 0;
}

}  // namespace zentile
