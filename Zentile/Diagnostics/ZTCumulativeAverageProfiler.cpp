/*
 * Keeps a mean from two numbers, the mean so far and its count, so no past values are stored.
 */
#include "Zentile/Diagnostics/ZTCumulativeAverageProfiler.h"

namespace zentile {

std::shared_ptr<ZTCumulativeAverageProfiler> ZTCumulativeAverageProfiler::create() {
    auto profiler = std::shared_ptr<ZTCumulativeAverageProfiler>(new ZTCumulativeAverageProfiler);
    profiler->reset();
    return profiler;
}

void ZTCumulativeAverageProfiler::reset() {
    _value = 0;
    _count = 0;
}

double ZTCumulativeAverageProfiler::append(double value) {
    // A mean of 4 over 2 values, then 10, gives (4 * 2 + 10) / 3 = 6.
    _value = (_value * _count + value) / (_count + 1);
    _count += 1;
    return _value;
}

}  // namespace zentile
