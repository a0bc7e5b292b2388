#pragma once

namespace orvix {
// The UITabBar (TovAppearance) category, the rules for tab bars: the brand tint and the view background as bar tint.
// The appearance rules are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UITabBarTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
