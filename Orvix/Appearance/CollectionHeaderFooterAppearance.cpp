/*
 * Uses one scheme colour twice: as the background of reusable collection views and as the tint,
 * not the background, of the menu's header class.
 */
#include "Orvix/Appearance/CollectionHeaderFooterAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UICollectionReusableViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("CollectionReusableView");
    TovAppearance::setBrandColor(all, "backgroundColor", ColorTableHeaderFooterBackground);
    ui::AppearanceProxy menuHeader("OrvixMenuHeaderCollectionReusableView");
    TovAppearance::setBrandColor(menuHeader, "tintColor", ColorTableHeaderFooterBackground);
}

}  // namespace orvix
