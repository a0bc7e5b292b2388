/*
 * Gives tables their tint, background and separator colour from three separate scheme keys, each
 * skipped on its own when it has no colour.
 */
#include "Orvix/Appearance/TableViewAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UITableViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("TableView");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "backgroundColor", ColorViewBackground);
    TovAppearance::setBrandColor(all, "separatorColor", ColorTableSeparator);
}

}  // namespace orvix
