#pragma once
// The running mean of every value appended since the last reset. No lock: fed from one thread.
#include <memory>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTCumulativeAverageProfiler : public base::Object, public ZTProfilerDelegate {
public:
    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    static std::shared_ptr<ZTCumulativeAverageProfiler> create();

    void reset();
    // Returns the new mean.
    double append(double value);

    double value() const { return _value; }
    void setValue(double value) { _value = value; }
    double count() const { return _count; }
    void setCount(double count) { _count = count; }

private:
    ZTCumulativeAverageProfiler() = default;

    double _value = 0;
    double _count = 0;
};

}  // namespace zentile
