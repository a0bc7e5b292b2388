/*
 * Gives table views the brand tint, the shared view background and the brand separator colour, all
 * through one appearance proxy.
 */
#include "Appearance/TableViewAppearance.h"

#include "Appearance/TovAppearance.h"

void UITableViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("TableView");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "backgroundColor", ColorViewBackground);
    TovAppearance::setBrandColor(all, "separatorColor", ColorTableSeparator);
}
