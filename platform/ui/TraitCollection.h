#pragma once
// The traits of an interface environment: the size classes of each direction, the device idiom and the display
// scale. A window derives them from its size and the device (a phone: compact width, regular height in portrait
// and compact height in landscape; a tablet: regular height, and regular width unless the window is narrower
// than 678 points, as in a split-screen column), so tests that resize a window or change the idiom get the
// traits the device would report. Plain value.
#include <string>

#include "platform/ui/Device.h"
#include "platform/graphics/Geometry.h"

namespace ui {

enum class UserInterfaceSizeClass : long { Unspecified = 0, Compact = 1, Regular = 2 };

struct TraitCollection {
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Unspecified;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Unspecified;
    UserInterfaceIdiom userInterfaceIdiom = UserInterfaceIdiom::Unspecified;
    double displayScale = 0;

    static constexpr double kRegularWidthOnTablet = 678;
    static TraitCollection forWindowSize(Size size, UserInterfaceIdiom idiom, double scale);

    bool operator==(const TraitCollection&) const = default;
};

std::string toString(const TraitCollection& traits);

}  // namespace ui
