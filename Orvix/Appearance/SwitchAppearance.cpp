/*
 * Sets both tint attributes of a switch from the same scheme key, so they change together.
 */
#include "Orvix/Appearance/SwitchAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UISwitchTovAppearance::applyStyling() {
    ui::AppearanceProxy all("Switch");
    TovAppearance::setBrandColor(all, "onTintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
}

}  // namespace orvix
