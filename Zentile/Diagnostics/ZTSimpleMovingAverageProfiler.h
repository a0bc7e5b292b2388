#pragma once
// The mean of the last `size` values appended (10 by default). No lock: fed from one thread.
#include <cstdint>
#include <deque>
#include <memory>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTSimpleMovingAverageProfiler : public base::Object, public ZTProfilerDelegate {
public:
    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    static std::shared_ptr<ZTSimpleMovingAverageProfiler> create();
    // A window of 0 keeps no value: the mean stays 0.
    static std::shared_ptr<ZTSimpleMovingAverageProfiler> create(std::uint64_t size);

    void reset();
    // Returns the new mean.
    double append(double value);

    double value() const { return _value; }
    void setValue(double value) { _value = value; }

private:
    ZTSimpleMovingAverageProfiler() = default;

    double _value = 0;
    std::deque<double> _items;
    std::uint64_t _size = 10;
};

}  // namespace zentile
