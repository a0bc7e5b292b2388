/*
 * Gives table view cells the brand's cell background through the appearance proxy for their class.
 */
#include "Appearance/TableViewCellAppearance.h"

#include "Appearance/TovAppearance.h"

void UITableViewCellTovAppearance::applyStyling() {
    ui::AppearanceProxy all("TableViewCell");
    TovAppearance::setBrandColor(all, "backgroundColor", ColorTableCellBackground);
}
