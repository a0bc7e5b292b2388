#pragma once
// Ticks per second over a sliding window (1000 ms by default) of tick times in milliseconds. The stored figure
// changes only at tick, reset and setFrequency; frequency() works it out afresh on reading, so it falls to 0 once
// the window has emptied. No lock: fed from one thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTFrequencyProfiler : public base::Object, public ZTProfilerDelegate {
public:
    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    static std::shared_ptr<ZTFrequencyProfiler> create();
    static std::shared_ptr<ZTFrequencyProfiler> create(std::int64_t windowMs);

    void tick();
    void clearDeadValues() { clearDeadValues(-1); }
    // Drops the ticks older than now - window; a negative `now` means the current longTimestamp.
    void clearDeadValues(std::int64_t now);
    double frequency();
    void reset();
    std::uint64_t tickValuesCount() const { return _tickValues.size(); }
    void setFrequency(double frequency) { _frequency = frequency; }
    // The figure of the last tick, which profilerInfo writes.
    double storedFrequency() const { return _frequency; }

private:
    ZTFrequencyProfiler() = default;
    double frequencyOfRetainedTicks() const;

    std::vector<std::int64_t> _tickValues;
    std::int64_t _windowMs = 1000;
    double _frequency = 0;
};

}  // namespace zentile
