/*
 * Colours cells of the search panel only; the containment condition is put on the proxy before the
 * colour is set.
 */
#include "Orvix/Appearance/CollectionViewCellAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UICollectionViewCellTovAppearance::applyStyling() {
    ui::AppearanceProxy inPanel("CollectionViewCell");
    inPanel.whenContainedIn({"OrvixSearchPanelViewController"});
    TovAppearance::setBrandColor(inPanel, "backgroundColor", ColorViewBackground);
}

}  // namespace orvix
