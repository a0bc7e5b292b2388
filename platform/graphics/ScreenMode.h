#pragma once
// One display mode a screen offers: its size in pixels. A plain value.
#include <string>

#include "platform/graphics/Geometry.h"

namespace ui {

struct ScreenMode {
    Size size;  // pixels

    static ScreenMode make(double width, double height) { return {{width, height}}; }
    bool operator==(const ScreenMode&) const = default;
};

std::string toString(const ScreenMode& mode);

}  // namespace ui
