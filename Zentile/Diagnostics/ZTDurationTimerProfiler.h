#pragma once
// Durations of timed events: the last one, their moving average (over `size` events, 10 by default) and their
// cumulative average. begin() hands out an event that reports here when it ends, on whatever thread ends it.
#include <cstdint>
#include <memory>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTCumulativeAverageProfiler;
class ZTSimpleMovingAverageProfiler;
class ZTTimedEventProfiler;

class ZTDurationTimerProfiler : public base::Object, public ZTProfilerDelegate {
public:
    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    static std::shared_ptr<ZTDurationTimerProfiler> create();
    static std::shared_ptr<ZTDurationTimerProfiler> create(std::uint64_t size);

    // A new event, already begun, to which this profiler has subscribed.
    std::shared_ptr<ZTTimedEventProfiler> begin();
    void onEventCompleted(std::shared_ptr<ZTTimedEventProfiler> event);

    double lastValue() const { return _lastValue; }
    void setLastValue(double value) { _lastValue = value; }
    double movingAverage() const { return _movingAverageValue; }
    void setMovingAverage(double value) { _movingAverageValue = value; }
    double cumulativeAverage() const { return _cumulativeAverageValue; }
    void setCumulativeAverage(double value) { _cumulativeAverageValue = value; }

    const std::shared_ptr<ZTSimpleMovingAverageProfiler>& movingAverageProfiler() const { return _movingAverage; }
    const std::shared_ptr<ZTCumulativeAverageProfiler>& cumulativeAverageProfiler() const { return _cumulativeAverage; }

private:
    ZTDurationTimerProfiler() = default;

    std::shared_ptr<ZTSimpleMovingAverageProfiler> _movingAverage;
    std::shared_ptr<ZTCumulativeAverageProfiler> _cumulativeAverage;
    double _movingAverageValue = 0;
    double _cumulativeAverageValue = 0;
    double _lastValue = 0;
};

}  // namespace zentile
