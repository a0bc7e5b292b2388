/*
 * Computes overlaps and whole-number bounds of rectangles from their standardised edges, and
 * formats the geometry types as text.
 */
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <cstdio>

namespace ui {

bool Rect::intersects(const Rect& other) const { return !intersection(other).isEmpty(); }

// Rectangles that merely touch give the zero rectangle: 0 to 10 and 10 to 15 yield x0 = x1 = 10.
// intersects() is therefore false for them.
Rect Rect::intersection(const Rect& other) const {
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// From x 1.2 and width 2.5 the edges 1.2 and 3.7 become 1 and 4, so the width is 3. An empty
// rectangle keeps its floored origin and gets no size.
Rect Rect::integral() const {
    if (isEmpty()) return {std::floor(minX()), std::floor(minY()), 0, 0};
    double x0 = std::floor(minX());
    double y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
}

std::string toString(Point p) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "{%g, %g}", p.x, p.y);
    return buffer;
}

std::string toString(Size s) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "{%g, %g}", s.width, s.height);
    return buffer;
}

std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

}  // namespace ui
