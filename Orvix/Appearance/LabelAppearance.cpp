/*
 * Sets label fonts and text colours, first for labels in general and then for labels inside
 * particular containers. The four methods build their own proxies and share no state; fonts are
 * set outright, scheme colours only when the key has one.
 */
#include "Orvix/Appearance/LabelAppearance.h"

#include "Orvix/Appearance/TovAppearance.h"

namespace orvix {

void UILabelTovAppearance::applyGeneralLabelStyling() {
    ui::AppearanceProxy all("Label");
    all.set("font", TovAppearance::brandFont(16));
    TovAppearance::setBrandColor(all, "textColor", ColorLabelText);
    // This black is fixed and does not follow the scheme.
    ui::AppearanceProxy("Label").whenContainedIn({"TextField"}).set("textColor", ui::Color::black());
}

void UILabelTovAppearance::applyCollectionViewStyling() {
    ui::AppearanceProxy inMenuCell("Label");
    // whenContainedIn narrows inMenuCell itself, so the colour set next is limited to menu cells
    // too.
    inMenuCell.whenContainedIn({"OrvixMenuCollectionViewCell"}).set("font", TovAppearance::brandFont(12));
    TovAppearance::setBrandColor(inMenuCell, "textColor", ColorTableCellText);
    ui::AppearanceProxy("Label").whenContainedIn({"CollectionReusableView"}).set("font", TovAppearance::brandFont(16));
    // A named proxy is needed because setBrandColor takes a non-const reference, which a temporary
    // cannot bind to.
    ui::AppearanceProxy inMenuHeader("Label");
    inMenuHeader.whenContainedIn({"OrvixMenuHeaderCollectionReusableView"});
    TovAppearance::setBrandColor(inMenuHeader, "textColor", ColorTableCellText);
}

void UILabelTovAppearance::applyTableViewCellLabelStyling() {
    ui::AppearanceProxy inCell("Label");
    inCell.whenContainedIn({"TableViewCell"}).set("font", TovAppearance::brandFont(12));
    TovAppearance::setBrandColor(inCell, "textColor", ColorTableCellText);
    ui::AppearanceProxy inHeader("Label");
    inHeader.whenContainedIn({"TableViewHeaderFooterView"}).set("font", TovAppearance::brandFont(16));
    TovAppearance::setBrandColor(inHeader, "textColor", ColorTableCellText);
}

void UILabelTovAppearance::applyProgressSpinnerStyling() {
    ui::AppearanceProxy("Label").whenContainedIn({"OrvixProgressMonitorViewController"}).set("font", TovAppearance::brandFont(12));
}

}  // namespace orvix
