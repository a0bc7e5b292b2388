/*
 * Creates a profiler around a block, which is stored here and not yet run.
 */
#include "Diagnostics/ZTLazySimpleValueProfiler.h"

std::shared_ptr<ZTLazySimpleValueProfiler> ZTLazySimpleValueProfiler::create(Block block) {
    auto profiler = std::shared_ptr<ZTLazySimpleValueProfiler>(new ZTLazySimpleValueProfiler);
    profiler->_block = std::move(block);
    return profiler;
}
