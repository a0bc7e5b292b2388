/*
 * Converts colours to premultiplied pixels and to text.
 */
#include "platform/graphics/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {
// std::clamp would let NaN through, and rounding that to an integer has no defined result.
double clamp01(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }
std::uint32_t channel(double v) { return static_cast<std::uint32_t>(std::lround(clamp01(v) * 255.0)); }
}  // namespace

std::uint32_t Color::premultipliedARGB32() const {
    double a = clamp01(alpha);
    // Red 1 at alpha 0.5 gives 127.5, rounded to 128 in both channels: 0x80800000.
    return channel(a) << 24 | channel(red * a) << 16 | channel(green * a) << 8 | channel(blue * a);
}

std::string toString(const Color& c) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "rgba(%.3f, %.3f, %.3f, %.3f)", c.red, c.green, c.blue, c.alpha);
    return buffer;
}

}  // namespace ui
