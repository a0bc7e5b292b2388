/*
 * Gives collection views the brand tint and the menu background, each skipped when its key has no
 * colour.
 */
#include "Orvix/Appearance/CollectionViewAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UICollectionViewTovAppearance::applyStyling() {
    ui::AppearanceProxy all("CollectionView");
    TovAppearance::setBrandColor(all, "tintColor", ColorBrandTint);
    TovAppearance::setBrandColor(all, "backgroundColor", ColorImageViewerMenuBackground);
}

}  // namespace orvix
