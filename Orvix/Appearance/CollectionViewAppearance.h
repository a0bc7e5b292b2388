#pragma once

namespace orvix {
// The UICollectionView (TovAppearance) category, the rules for collection views (the viewer's menus): the brand tint on
// the menu background. The appearance rules are set once, at program entry (TovAppearance::applyBrandStyle). Main
// thread only.
struct UICollectionViewTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
