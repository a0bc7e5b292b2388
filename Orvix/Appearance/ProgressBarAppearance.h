#pragma once

namespace orvix {
// The UIProgressView (TovAppearance) category, the rules for progress bars: filled with the brand tint. The appearance
// rules are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UIProgressViewTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
