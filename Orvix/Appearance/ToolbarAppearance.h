#pragma once

namespace orvix {
// The UIToolbar (TovAppearance) category, the rules for toolbars: the brand tint and the view background as bar tint.
// The appearance rules are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UIToolbarTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
