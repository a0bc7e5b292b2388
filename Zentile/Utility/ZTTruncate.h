#pragma once
// Image positions leave as 32-bit integers in the server's commands; a point far outside the picture (a huge zoom,
// a view of absurd size) must saturate, never overflow the cast.
#include <cmath>
#include <cstdint>
#include <limits>

namespace zentile {

// Toward zero, clamped to the 32-bit range; not a number gives 0.
inline std::int32_t truncateToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

}  // namespace zentile
