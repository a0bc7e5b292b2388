#pragma once
// A framework facade with a process-wide shared instance, for code that has no framework of its own (the profiler
// manager falls back to it). Made on first use, safely against concurrent first use, and kept for the process.
#include <memory>

#include "Zentile/Framework/ZTFramework.h"

namespace zentile {

class ZTFrameworkSingleton : public ZTFramework {
public:
    static std::shared_ptr<ZTFrameworkSingleton> sharedInstance();

private:
    ZTFrameworkSingleton() = default;
};

}  // namespace zentile
