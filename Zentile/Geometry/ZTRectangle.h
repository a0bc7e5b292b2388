#pragma once
// A rectangle of four 64-bit floating-point numbers (x, y, width, height): a renderer's source and view sizes and
// the frame that travels with its resize event. A value type (copying is cloning); made without values it is all
// zeros. "Absent" is std::nullopt.
#include <cstddef>
#include <string>

#include "platform/graphics/Geometry.h"

namespace zentile {

class ZTRectangle {
public:
    ZTRectangle() = default;
    explicit ZTRectangle(const ui::Rect& rect) : _rect(rect) {}
    ZTRectangle(double x, double y, double width, double height) : _rect(x, y, width, height) {}

    static ZTRectangle rectWithCGRect(const ui::Rect& rect) { return ZTRectangle(rect); }
    static ZTRectangle rectWithX(double x, double y, double width, double height) {
        return ZTRectangle(x, y, width, height);
    }

    bool isEqual(const ZTRectangle* other) const { return other && isEqualToRectangle(other); }
    // Origin and size equal.
    bool isEqualToRectangle(const ZTRectangle* other) const { return other && (other == this || _rect == other->_rect); }
    bool operator==(const ZTRectangle& other) const { return _rect == other._rect; }
    std::size_t hash() const;

    // "<ZTRectangle; %p> {x: %f y: %f width: %f height: %f}"
    std::string description() const;

    double x() const { return _rect.origin.x; }
    void setX(double x) { _rect.origin.x = x; }
    double y() const { return _rect.origin.y; }
    void setY(double y) { _rect.origin.y = y; }
    double width() const { return _rect.size.width; }
    void setWidth(double width) { _rect.size.width = width; }
    double height() const { return _rect.size.height; }
    void setHeight(double height) { _rect.size.height = height; }
    const ui::Rect& rect() const { return _rect; }
    void setRect(const ui::Rect& rect) { _rect = rect; }

private:
    ui::Rect _rect;
};

}  // namespace zentile
