#pragma once

namespace orvix {
// The UISegmentedControl (TovAppearance) category, the rules for segmented controls: the brand tint on the view
// background; titles at 13 points, highlighted in the view background and normal in the brand tint. The appearance
// rules are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UISegmentedControlTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
