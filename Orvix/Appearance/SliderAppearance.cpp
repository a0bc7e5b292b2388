/*
 * Gives sliders the brand tint as one overall tint, with no separate track colours.
 */
#include "Orvix/Appearance/SliderAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UISliderTovAppearance::applyStyling() {
    ui::AppearanceProxy all("Slider");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
}

}  // namespace orvix
