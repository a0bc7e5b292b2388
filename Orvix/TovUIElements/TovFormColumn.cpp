/*
 * Lays out form rows by moving a running y position down, and collects the views until finish puts
 * them into the scroll view. Each add method frames its view at the current line, then passes
 * height and gap to add, which advances it. The width is read once, in the constructor, so the
 * scroll view needs its width by then; later changes are left to the autoresizing masks.
 */
#include "Orvix/TovUIElements/TovFormColumn.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

namespace orvix {

// The members are initialised in the order they are declared, and _fullWidth reads through _scroll
// because the parameter has been moved from. The scroll view must not be null. A width of 320
// gives a column of 320 - 40 = 280.
TovFormColumn::TovFormColumn(std::shared_ptr<ui::ScrollView> scroll)
    : _scroll(std::move(scroll)), _fullWidth(_scroll->bounds().width()), _width(_fullWidth - 2 * kMargin) {}

std::shared_ptr<ui::ImageView> TovFormColumn::addLogo(const std::string& identifier, ui::Size size, double gapAfter) {
    // Centred on the full width: a 240-point logo in 320 starts at x 40.
    auto logo = ui::ImageView::create({(_fullWidth - size.width) / 2, _y, size.width, size.height});
    logo->setIdentifier(identifier);
    logo->setContentMode(ui::ContentMode::ScaleAspectFit);
    logo->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin);
    add(logo, size.height, gapAfter);
    return logo;
}

std::shared_ptr<ui::Label> TovFormColumn::addCaption(const std::string& identifier, double gapAfter) {
    auto label = ui::Label::create(row(kCaptionHeight));
    label->setIdentifier(identifier);
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    add(label, kCaptionHeight, gapAfter);
    return label;
}

std::shared_ptr<ui::TextField> TovFormColumn::addField(const std::string& identifier, double gapAfter) {
    auto field = ui::TextField::create(row(kFieldHeight));
    field->setIdentifier(identifier);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    add(field, kFieldHeight, gapAfter);
    return field;
}

std::pair<std::shared_ptr<ui::Label>, std::shared_ptr<ui::Switch>> TovFormColumn::addSwitchRow(
    const std::string& captionIdentifier, const std::string& switchIdentifier, double gapAfter) {
    const ui::Size switchSize = ui::Switch::kSize;
    // With a switch 50 wide in a 320-point scroll view, the caption runs from 20 to 244 (280 - 50
    // - 6 = 224 wide) and the switch from 250 to 300, the column's right edge.
    auto label = ui::Label::create({kMargin, _y, _width - switchSize.width - kGap, switchSize.height});
    label->setIdentifier(captionIdentifier);
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    auto toggle = ui::Switch::create({kMargin + _width - switchSize.width, _y, 0, 0});
    toggle->setIdentifier(switchIdentifier);
    toggle->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    // Pushed directly, since add would move down a line; only the toggle's add does, so both share
    // one row.
    _views.push_back(label);
    add(toggle, switchSize.height, gapAfter);
    return {label, toggle};
}

void TovFormColumn::finish() {
    for (const auto& view : _views) _scroll->addSubview(view);
    // The height includes the last row's gap, which forms the bottom margin: one caption and one
    // field with default gaps give 16 + 22 + 6 + 36 + 16 = 96.
    _scroll->setContentSize({_fullWidth, _y});
}

void TovFormColumn::add(std::shared_ptr<ui::View> view, double height, double gapAfter) {
    _views.push_back(std::move(view));
    _y += height + gapAfter;
}

}  // namespace orvix
