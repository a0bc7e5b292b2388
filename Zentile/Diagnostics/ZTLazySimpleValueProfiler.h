#pragma once
// A value worked out only when it is read, by a callable given at creation.
#include <functional>
#include <memory>

#include "Zentile/Diagnostics/ZTProfilerDelegate.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTLazySimpleValueProfiler : public base::Object, public ZTProfilerDelegate {
public:
    std::shared_ptr<ZTXmlElement> profilerInfo() override;
    using Block = std::function<base::Value()>;

    static std::shared_ptr<ZTLazySimpleValueProfiler> create(Block block);

    // The callable's result; null without a callable.
    base::Value value() const { return _block ? _block() : base::Value(); }
    const Block& block() const { return _block; }

private:
    ZTLazySimpleValueProfiler() = default;

    Block _block;
};

}  // namespace zentile
