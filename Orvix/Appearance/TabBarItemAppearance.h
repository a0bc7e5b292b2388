#pragma once

namespace orvix {
// The UITabBarItem (TovAppearance) category, the rules for tab bar items: normal titles in the cell text colour,
// highlighted ones in the brand tint. The appearance rules are set once, at program entry
// (TovAppearance::applyBrandStyle). Main thread only.
struct UITabBarItemTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
