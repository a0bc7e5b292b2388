#pragma once

namespace orvix {
// The UILabel (TovAppearance) category, the rules for labels, in four groups: every label (the brand's type face at 16
// points in the label text colour; black inside text fields), labels of the viewer's menus and collection headers,
// labels of table cells and section headers, and the progress panel's label. Set once, at program entry
// (TovAppearance::applyBrandStyle). Main thread only.
struct UILabelTovAppearance {
    static void applyGeneralLabelStyling();
    static void applyCollectionViewStyling();
    static void applyTableViewCellLabelStyling();
    static void applyProgressSpinnerStyling();
};

}  // namespace orvix
