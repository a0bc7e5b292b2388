#include "Utility/ZTUtility.h"

#include <cmath>

#include "base/Clock.h"
#include "base/RunLoop.h"

double ZTUtility::timestamp() { return base::monotonicNow(); }

std::int64_t ZTUtility::longTimestamp() {
    // Rounded, not truncated: 1000.1 s is 1000099.99... ms in binary floating point.
    return static_cast<std::int64_t>(std::llround(base::monotonicNow() * 1000.0));
}

void ZTUtility::sleep(double seconds) {
    if (seconds <= 0) return;
    base::RunLoop::current().runFor(seconds);
}
