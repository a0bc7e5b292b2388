/*
 * Derives a window's size classes from its size and device idiom, and formats a set of traits as
 * text.
 */
#include "platform/ui/TraitCollection.h"

#include <cstdio>

namespace ui {

TraitCollection TraitCollection::forWindowSize(Size size, UserInterfaceIdiom idiom, double scale) {
    TraitCollection t;
    t.userInterfaceIdiom = idiom;
    t.displayScale = scale;
    if (idiom == UserInterfaceIdiom::Pad) {
        t.horizontalSizeClass =
            size.width >= kRegularWidthOnTablet ? UserInterfaceSizeClass::Regular : UserInterfaceSizeClass::Compact;
        t.verticalSizeClass = UserInterfaceSizeClass::Regular;
    } else {
        // Any idiom other than Pad gets the phone rules, Unspecified included. A square window
        // counts as portrait: 400 by 400 gives a regular height, 844 by 390 a compact one.
        t.horizontalSizeClass = UserInterfaceSizeClass::Compact;
        t.verticalSizeClass =
            size.height >= size.width ? UserInterfaceSizeClass::Regular : UserInterfaceSizeClass::Compact;
    }
    return t;
}

std::string toString(const TraitCollection& t) {
    auto name = [](UserInterfaceSizeClass c) {
        return c == UserInterfaceSizeClass::Compact ? "compact" : c == UserInterfaceSizeClass::Regular ? "regular" : "unspecified";
    };
    char buffer[128];
    // snprintf cuts longer text to fit the buffer and still terminates it.
    std::snprintf(buffer, sizeof buffer, "<traits: h %s, v %s, idiom %ld, scale %g>", name(t.horizontalSizeClass),
                  name(t.verticalSizeClass), static_cast<long>(t.userInterfaceIdiom), t.displayScale);
    return buffer;
}

}  // namespace ui
