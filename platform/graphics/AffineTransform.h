#pragma once
// A 2-D affine transform: (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty).
//
// concatenating(other) applies this transform first and then other, as the platform's transforms compose.
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace ui {

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(double radians);

    bool isIdentity() const { return *this == AffineTransform{}; }
    // This transform followed by other.
    AffineTransform concatenating(const AffineTransform& other) const;
    // The inverse, or nothing when the determinant is 0 or not finite.
    std::optional<AffineTransform> inverted() const;

    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Size applyToSize(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }
    // The bounding box of the transformed rectangle.
    Rect applyToRect(const Rect& r) const;

    bool operator==(const AffineTransform&) const = default;
};

std::string toString(const AffineTransform& t);

}  // namespace ui
