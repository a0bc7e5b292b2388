#pragma once

namespace orvix {
// The UISlider (TovAppearance) category, the rules for sliders: the brand tint. The appearance rules are set once, at
// program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UISliderTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
