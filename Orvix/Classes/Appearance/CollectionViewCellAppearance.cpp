/*
 * Sets the view background on collection cells, but only those inside the search panel's
 * controller.
 */
#include "Appearance/CollectionViewCellAppearance.h"

#include "Appearance/TovAppearance.h"

void UICollectionViewCellTovAppearance::applyStyling() {
    ui::AppearanceProxy inPanel("CollectionViewCell");
    inPanel.whenContainedIn({"OrvixSearchPanelViewController"});
    TovAppearance::setBrandColor(inPanel, "backgroundColor", ColorViewBackground);
}
