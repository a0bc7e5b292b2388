/*
 * Keeps a running mean over a bounded queue, adjusting the previous mean for each value that
 * enters or leaves instead of summing the queue again.
 */
#include "Zentile/Diagnostics/ZTSimpleMovingAverageProfiler.h"

namespace zentile {

std::shared_ptr<ZTSimpleMovingAverageProfiler> ZTSimpleMovingAverageProfiler::create() { return create(10); }

std::shared_ptr<ZTSimpleMovingAverageProfiler> ZTSimpleMovingAverageProfiler::create(std::uint64_t size) {
    auto profiler = std::shared_ptr<ZTSimpleMovingAverageProfiler>(new ZTSimpleMovingAverageProfiler);
    profiler->_size = size;
    profiler->reset();
    return profiler;
}

void ZTSimpleMovingAverageProfiler::reset() {
    _items.clear();
    _value = 0;
}

// Adds the new value to the mean first, then takes the oldest out. With size 2 and items 1, 3
// (mean 2), appending 5 gives (2 * 2 + 5) / 3 = 3, then (3 * 3 - 1) / 2 = 4.
double ZTSimpleMovingAverageProfiler::append(double value) {
    _items.push_back(value);
    double n = static_cast<double>(_items.size());
    _value = (_value * (n - 1) + value) / n;
    while (_items.size() > _size) {
        double oldest = _items.front();
        _items.pop_front();
        double before = static_cast<double>(_items.size() + 1);
        // The last value of a window of 0 leaves nothing to average.
        _value = _items.empty() ? 0 : (before * _value - oldest) / (before - 1);
    }
    return _value;
}

}  // namespace zentile
