/*
 * Formats a point's address and coordinates as text, cut at 95 characters by the buffer.
 */
#include "Zentile/Markup/ZTPoint.h"

#include <cstdio>

namespace zentile {

std::string ZTPoint::description() const {
    char text[96];
    std::snprintf(text, sizeof text, "ZTPoint<%p> x: %f y: %f", static_cast<const void*>(this), _point.x, _point.y);
    return text;
}

}  // namespace zentile
