/*
 * Uses the brand tint for switches twice, as on tint and as general tint.
 */
#include "Appearance/SwitchAppearance.h"

#include "Appearance/TovAppearance.h"

void UISwitchTovAppearance::applyStyling() {
    ui::AppearanceProxy all("Switch");
    TovAppearance::setBrandColor(all, "onTintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
}
