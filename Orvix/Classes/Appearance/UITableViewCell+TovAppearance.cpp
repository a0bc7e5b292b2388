/*
 * Sets the brand's cell background on the appearance proxy that covers table view cells.
 */
#include "Appearance/UITableViewCell+TovAppearance.h"

#include "Appearance/TovAppearance.h"

void UITableViewCellTovAppearance::applyStyling() {
    ui::AppearanceProxy all("TableViewCell");
    TovAppearance::setBrandColor(all, "backgroundColor", ColorTableCellBackground);
}
