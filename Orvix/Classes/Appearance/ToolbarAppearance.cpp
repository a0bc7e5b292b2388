/*
 * Gives toolbars the brand tint for their items and the shared view background for the bar.
 */
#include "Appearance/ToolbarAppearance.h"

#include "Appearance/TovAppearance.h"

void UIToolbarTovAppearance::applyStyling() {
    ui::AppearanceProxy all("Toolbar");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "barTintColor", ColorViewBackground);
}
