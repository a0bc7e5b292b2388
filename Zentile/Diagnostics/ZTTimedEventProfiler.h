#pragma once
// One timed event: begun when created (and again by begin), ended by end, which tells completedEvent's
// subscribers at once on the ending thread with the event as the argument. Events may begin and end on any thread.
//
// An event destroyed before it ended is ended first. Its subscribers then receive a stand-in event carrying the
// same begin and end times, since the event itself can no longer be shared while it is being destroyed.
#include <memory>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTEventPublisher;

class ZTTimedEventProfiler : public base::Object, public ZTProfilerDelegate {
public:
    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    static std::shared_ptr<ZTTimedEventProfiler> create();
    ~ZTTimedEventProfiler() override;

    void begin();
    void end();
    // End time minus begin time; negative while not ended.
    double duration() const { return _endTime - _beginTime; }

    const std::shared_ptr<ZTEventPublisher>& completedEvent() const { return _completedEvent; }
    double beginTime() const { return _beginTime; }
    void setBeginTime(double time) { _beginTime = time; }
    double endTime() const { return _endTime; }
    void setEndTime(double time) { _endTime = time; }

private:
    ZTTimedEventProfiler();

    std::shared_ptr<ZTEventPublisher> _completedEvent;
    double _beginTime = 0;
    double _endTime = -1.0;
};

}  // namespace zentile
