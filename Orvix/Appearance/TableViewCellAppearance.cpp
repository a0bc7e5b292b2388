/*
 * Sets the cell background only; the selection colour is applied per cell by
 * BrandingStyle::applyCellBackgroundStyle.
 */
#include "Orvix/Appearance/TableViewCellAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UITableViewCellTovAppearance::applyStyling() {
    ui::AppearanceProxy all("TableViewCell");
    TovAppearance::setBrandColor(all, "backgroundColor", ColorTableCellBackground);
}

}  // namespace orvix
