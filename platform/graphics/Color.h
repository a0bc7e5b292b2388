#pragma once
// A colour of the UI layer: red, green, blue and alpha, each 0 to 1, not premultiplied (device RGB).
#include <cstdint>
#include <string>

namespace ui {

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 0;

    static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color white(double w, double a = 1) { return {w, w, w, a}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }

    Color withAlpha(double a) const { return {red, green, blue, a}; }
    bool isClear() const { return alpha <= 0; }
    // The colour as one pixel of a premultiplied ARGB32 bitmap (components rounded, clamped to 0..1).
    std::uint32_t premultipliedARGB32() const;

    bool operator==(const Color&) const = default;
};

std::string toString(const Color& c);

}  // namespace ui
