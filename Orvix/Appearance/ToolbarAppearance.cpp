/*
 * Gives toolbars the same two scheme colours that navigation bars use for tint and bar tint.
 */
#include "Orvix/Appearance/ToolbarAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UIToolbarTovAppearance::applyStyling() {
    ui::AppearanceProxy all("Toolbar");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "barTintColor", ColorViewBackground);
}

}  // namespace orvix
