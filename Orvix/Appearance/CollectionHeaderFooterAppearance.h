#pragma once

namespace orvix {
// The UICollectionReusableView (TovAppearance) category, the rules for collection headers and footers: the
// header-footer background; the menu's section headers tinted with it. The appearance rules are set once, at program
// entry (TovAppearance::applyBrandStyle). Main thread only.
struct UICollectionReusableViewTovAppearance {
    static void applyStyling();
};

}  // namespace orvix
