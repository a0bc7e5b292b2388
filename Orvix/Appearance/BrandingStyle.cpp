/*
 * Applies scheme colours directly to single views and builds the localized title labels and name
 * placeholders. Colours come from TovAppearance::brandColor and texts pass through localized; the
 * class itself holds no state. Because brandColor goes through the shared TovAppearance, a first
 * call here can load the brand style file and raise when a colour in it is unusable.
 */
#include "Orvix/Appearance/BrandingStyle.h"

#include "Orvix/Appearance/TovAppearance.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

namespace orvix {

namespace {

// The English text is the lookup key, so rewording it at a call site also means changing the key
// in the string table.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// Used where a definite colour is passed on; the tint setters below hand over the optional itself.
ui::Color orClear(const std::optional<ui::Color>& colour) { return colour.value_or(ui::Color::clear()); }

}  // namespace

// The title goes only to the item on top at the time of the call, and an empty bar gets none, so
// the controller needs its root item first.
void BrandingStyle::applyNavigationControllerStyle(ui::NavigationController& controller) {
    controller.navigationBar()->setTranslucent(false);
    controller.navigationBar()->setBarStyle(ui::BarStyle::Black);
    controller.toolbar()->setTranslucent(false);
    controller.toolbar()->setBarStyle(ui::BarStyle::Black);
    if (auto top = controller.navigationBar()->topItem()) top->setTitle("Orvix");
    controller.setToolbarHidden(true);
}

void BrandingStyle::applyViewStyle(ui::View& view) {
    view.setBackgroundColor(orClear(TovAppearance::brandColor(ColorViewBackground)));
}

// The lighter background is the scheme's header-footer colour; there is no key of its own for it.
void BrandingStyle::applyLightViewStyle(ui::View& view) {
    view.setBackgroundColor(orClear(TovAppearance::brandColor(ColorTableHeaderFooterBackground)));
}

void BrandingStyle::applyBrandTint(ui::View& view) { view.setTintColor(TovAppearance::brandColor(ColorBrandTint)); }

// The off state borrows the label text colour as its tint.
void BrandingStyle::applyOffTint(ui::View& view) { view.setTintColor(TovAppearance::brandColor(ColorLabelText)); }

// Each call makes a new selection view, sized to the cell's bounds at that moment, and replaces
// the one set before.
void BrandingStyle::applyCellBackgroundStyle(ui::TableViewCell& cell) {
    cell.setBackgroundColor(orClear(TovAppearance::brandColor(ColorTableCellBackground)));
    auto selected = ui::View::create(cell.bounds());
    selected->setBackgroundColor(orClear(TovAppearance::brandColor(ColorBrandTintHighlight)));
    cell.setSelectedBackgroundView(selected);
}

// The getters return an absent colour as it is, so the caller chooses the fallback, unlike the
// background methods above.
std::optional<ui::Color> BrandingStyle::getTableHeaderFooterBGColor() {
    return TovAppearance::brandColor(ColorTableHeaderFooterBackground);
}

std::optional<ui::Color> BrandingStyle::getBrandTint() { return TovAppearance::brandColor(ColorBrandTint); }

std::optional<ui::Color> BrandingStyle::getTableCellTextColor() { return TovAppearance::brandColor(ColorTableCellText); }

std::string BrandingStyle::placeHolderForPatientName() { return localized("Last, First"); }
std::string BrandingStyle::placeHolderForPatientFirstName() { return localized("First"); }
std::string BrandingStyle::placeHolderForPatientLastName() { return localized("Last"); }

std::shared_ptr<ui::Label> BrandingStyle::titleViewWithString(const std::string& text) {
    auto label = ui::Label::create();
    label->setText(text);
    // Without a scheme colour the setter is not called and the label keeps the text colour it
    // already has.
    if (auto colour = TovAppearance::brandColor(ColorTableCellText)) label->setTextColor(*colour);
    // The fit depends on the text, so it must follow setText; a later change of text needs a new
    // fit.
    label->sizeToFit();
    return label;
}

std::shared_ptr<ui::Label> BrandingStyle::gesturesTitleView() { return titleViewWithString(localized("Gestures")); }
std::shared_ptr<ui::Label> BrandingStyle::indicationsForUseTitleView() {
    return titleViewWithString(localized("Indications for Use"));
}
std::shared_ptr<ui::Label> BrandingStyle::aboutTitleView() { return titleViewWithString(localized("About")); }
std::shared_ptr<ui::Label> BrandingStyle::userGuideTitleView() { return titleViewWithString(localized("User Guide")); }
std::shared_ptr<ui::Label> BrandingStyle::ambientLightTestTitleView() { return titleViewWithString(localized("Light Test")); }
std::shared_ptr<ui::Label> BrandingStyle::contactTitleView() { return titleViewWithString(localized("Contact Us")); }
std::shared_ptr<ui::Label> BrandingStyle::supportTitleView() { return titleViewWithString(localized("Support")); }

}  // namespace orvix
