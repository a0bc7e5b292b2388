/*
 * Styles navigation bars with the brand tint, the view background, and titles of size 18 in the
 * table cell text colour.
 */
#include "Appearance/NavigationBarAppearance.h"

#include "Appearance/TovAppearance.h"

void UINavigationBarTovAppearance::applyStyling() {
    ui::AppearanceProxy all("NavigationBar");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "barTintColor", ColorViewBackground);
    all.set("titleTextAttributes", TovAppearance::brandText(18, ColorTableCellText));
}
