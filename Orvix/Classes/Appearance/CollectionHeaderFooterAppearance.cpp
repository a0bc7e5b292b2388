/*
 * Gives reusable collection views the table header and footer background; the menu header class
 * takes the same colour as its tint.
 */
#include "Appearance/CollectionHeaderFooterAppearance.h"

#include "Appearance/TovAppearance.h"

void UICollectionReusableViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("CollectionReusableView");
    TovAppearance::setBrandColor(all, "backgroundColor", ColorTableHeaderFooterBackground);
    ui::AppearanceProxy menuHeader("OrvixMenuHeaderCollectionReusableView");
    TovAppearance::setBrandColor(menuHeader, "tintColor", ColorTableHeaderFooterBackground);
}
