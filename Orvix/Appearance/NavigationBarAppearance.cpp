/*
 * Colours navigation bars and their titles; a tint without a scheme colour is skipped, while the
 * title attributes are set in any case.
 */
#include "Orvix/Appearance/NavigationBarAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UINavigationBarTovAppearance::applyStyling() {
    ui::AppearanceProxy all("NavigationBar");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "barTintColor", ColorViewBackground);
    all.set("titleTextAttributes", TovAppearance::brandText(18, ColorTableCellText));
}

}  // namespace orvix
