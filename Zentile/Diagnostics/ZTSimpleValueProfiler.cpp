/*
 * Builds a profiler around a value the caller must supply; the create without arguments throws, so
 * no profiler comes into being without going through the other one.
 */
#include "Zentile/Diagnostics/ZTSimpleValueProfiler.h"

#include "platform/base/Exception.h"

namespace zentile {

std::shared_ptr<ZTSimpleValueProfiler> ZTSimpleValueProfiler::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[ZTSimpleValueProfiler init] not supported. Use initWithObject instead!");
}

std::shared_ptr<ZTSimpleValueProfiler> ZTSimpleValueProfiler::create(base::Value value) {
    auto profiler = std::shared_ptr<ZTSimpleValueProfiler>(new ZTSimpleValueProfiler);
    profiler->_value = std::move(value);
    return profiler;
}

}  // namespace zentile
