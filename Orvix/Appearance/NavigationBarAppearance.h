#pragma once

namespace orvix {
// The UINavigationBar (TovAppearance) category, the rules for navigation bars: the brand tint, the view background as
// bar tint, titles in the brand's type face at 18 points in the cell text colour. The appearance rules are set once, at
// program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UINavigationBarTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
