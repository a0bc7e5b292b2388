/*
 * Creates a profiler around a fixed value, moved in at creation; creating one without a value
 * throws, so no instance from here lacks a given value.
 */
#include "Diagnostics/ZTSimpleValueProfiler.h"

#include "base/Exception.h"

std::shared_ptr<ZTSimpleValueProfiler> ZTSimpleValueProfiler::create() {
    throw base::Exception(base::NSInternalInconsistencyException,
                          "-[ZTSimpleValueProfiler init] not supported. Use initWithObject instead!");
}

std::shared_ptr<ZTSimpleValueProfiler> ZTSimpleValueProfiler::create(base::Value value) {
    auto profiler = std::shared_ptr<ZTSimpleValueProfiler>(new ZTSimpleValueProfiler);
    profiler->_value = std::move(value);
    return profiler;
}
