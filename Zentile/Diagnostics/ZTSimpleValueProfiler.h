#pragma once
// One plain value (a view size, a name) described as it is.
#include <memory>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTSimpleValueProfiler : public base::Object, public ZTProfilerDelegate {
public:
    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    // Refused: raises the internal-inconsistency exception.
    static std::shared_ptr<ZTSimpleValueProfiler> create();
    static std::shared_ptr<ZTSimpleValueProfiler> create(base::Value value);

    const base::Value& value() const { return _value; }
    void setValue(base::Value value) { _value = std::move(value); }

private:
    ZTSimpleValueProfiler() = default;

    base::Value _value;
};

}  // namespace zentile
