/*
 * Wraps a callable that runs at each reading of the value; creating the profiler does not call it.
 */
#include "Zentile/Diagnostics/ZTLazySimpleValueProfiler.h"

namespace zentile {

std::shared_ptr<ZTLazySimpleValueProfiler> ZTLazySimpleValueProfiler::create(Block block) {
    auto profiler = std::shared_ptr<ZTLazySimpleValueProfiler>(new ZTLazySimpleValueProfiler);
    profiler->_block = std::move(block);
    return profiler;
}

}  // namespace zentile
