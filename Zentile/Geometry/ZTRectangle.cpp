/*
 * Hashes a rectangle from the same four numbers that equality compares, so equal rectangles hash
 * alike, and prints them together with the object's address.
 */
#include "Zentile/Geometry/ZTRectangle.h"

#include <cstdio>
#include <functional>

namespace zentile {

std::size_t ZTRectangle::hash() const {
    std::size_t h = 0;
    for (double v : {x(), y(), width(), height()}) h = h * 31 + std::hash<double>{}(v);
    return h;
}

std::string ZTRectangle::description() const {
    char buffer[192];
    std::snprintf(buffer, sizeof buffer, "<ZTRectangle; %p> {x: %f y: %f width: %f height: %f}",
                  static_cast<const void*>(this), x(), y(), width(), height());
    return buffer;
}

}  // namespace zentile
