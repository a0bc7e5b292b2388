#pragma once
// An amount per second: callers add to (or set) the amount gathered, and every interval (1.0 s by default, on the
// run loop of the creating thread) the rate becomes the gathered amount over the time since the last update, and
// the amount starts again at 0. The unit is whatever the callers append, per second. No lock: fed from the
// creating thread, except appendRelativeChangeFromAnyThread, which any thread may call at any time.
#include <atomic>
#include <memory>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"

namespace base {
class Timer;
}

namespace zentile {

class ZTRateProfiler : public base::Object, public ZTProfilerDelegate {
public:
    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    static std::shared_ptr<ZTRateProfiler> create();
    static std::shared_ptr<ZTRateProfiler> create(double window);
    ~ZTRateProfiler() override;

    void appendAbsoluteValue(double value) {
        _value = value;
        _fromOtherThreads.store(0);
    }
    void appendRelativeChange(double change) { _value += change; }
    // Counts in the amount the next update (and gathered()) reads.
    void appendRelativeChangeFromAnyThread(double change) { _fromOtherThreads.fetch_add(change); }
    void onUpdateTimer(const std::shared_ptr<base::Timer>& timer = nullptr);

    double rate() const { return _rate; }
    void setRate(double rate) { _rate = rate; }
    // The amount gathered since the last update.
    double gathered() const { return _value + _fromOtherThreads.load(); }

private:
    ZTRateProfiler() = default;
    void initWithWindow(double window);

    double _value = 0;
    std::atomic<double> _fromOtherThreads{0};
    double _rate = 0;
    double _lastUpdate = 0;
    std::shared_ptr<base::Timer> _updateTimer;
};

}  // namespace zentile
