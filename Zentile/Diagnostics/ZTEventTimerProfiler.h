#pragma once
// How busy a kind of event keeps us: every interval (1.0 s by default, on the run loop of the creating thread) the
// profiler works out the share of the interval covered by completed events (the duty cycle; an event that began
// before the previous tick counts with its whole span, so it can exceed 1) and completed events per second.
//
// Events may complete on any thread: the entry list is guarded by its own lock. The figures are announced to
// key-value observers under "dutyCycle" and "frequency" when they change.
#include <memory>
#include <mutex>
#include <vector>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"

namespace base {
class Timer;
}

namespace zentile {
class ZTTimedEventProfiler;

class ZTEventTimerProfiler : public base::Object, public ZTProfilerDelegate {
public:
    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    struct Entry {
        double time;
        int active;  // +1 a begin, -1 an end
    };

    static std::shared_ptr<ZTEventTimerProfiler> create();
    static std::shared_ptr<ZTEventTimerProfiler> create(double interval);
    ~ZTEventTimerProfiler() override;

    void tick(const std::shared_ptr<base::Timer>& timer = nullptr);
    // A new event, already begun, to which this profiler has subscribed for good: every completion counts.
    std::shared_ptr<ZTTimedEventProfiler> begin();
    void onEventComplete(std::shared_ptr<ZTTimedEventProfiler> event);
    // Counts a completed event from its begin and end times, read with now(), as a timed event's completion
    // would: the way for events as frequent as pictures, which need no event object of their own.
    void addCompletedEvent(double beginTime, double endTime);
    // The clock that timed events read (ZTUtility::timestamp).
    static double now();

    double dutyCycle() const;
    double frequency() const;

private:
    ZTEventTimerProfiler() = default;
    void initWithInterval(double interval);
    void store(double& field, double value, const char* key);

    double _lastTick = 0;
    std::shared_ptr<base::Timer> _timer;
    std::vector<Entry> _beginAndEndTimes;
    double _dutyCycle = 0;
    double _frequency = 0;
    mutable std::mutex _lock;
};

}  // namespace zentile
