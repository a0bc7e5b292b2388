/*
 * Sets the brand tint as the tint of sliders.
 */
#include "Appearance/SliderAppearance.h"

#include "Appearance/TovAppearance.h"

void UISliderTovAppearance::applyStyling() {
    ui::AppearanceProxy all("Slider");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
}
