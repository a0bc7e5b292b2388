#pragma once

namespace orvix {
// The UIActivityIndicatorView (TovAppearance) category, the rules for spinners: the brand tint. The appearance rules
// are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UIActivityIndicatorViewTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
