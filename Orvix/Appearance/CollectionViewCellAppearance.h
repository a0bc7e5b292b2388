#pragma once

namespace orvix {
// The UICollectionViewCell (TovAppearance) category, the rules for collection view cells of the search panel: the view
// background. The appearance rules are set once, at program entry (TovAppearance::applyBrandStyle). Main thread only.
struct UICollectionViewCellTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
