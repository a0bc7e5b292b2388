/*
 * Sets the brand tint on collection views and gives them the image viewer's menu background.
 */
#include "Appearance/CollectionViewAppearance.h"

#include "Appearance/TovAppearance.h"

void UICollectionViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("CollectionView");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "backgroundColor", ColorImageViewerMenuBackground);
}
