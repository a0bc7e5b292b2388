/*
 * A list row for one participant, built in code: a colour swatch, two lines of text and two
 * buttons. create() makes the views, hangs them in the content view and records them as outlets,
 * and layoutSubviews places them from the current bounds. The row makes no decision on a tap: it
 * passes itself to its delegate, which has to work out the participant and the effect.
 */
#include "Orvix/Sharing/OrvixCollaborationParticipantTableViewCell.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr double kMargin = 10;
constexpr double kSwatch = 16;
constexpr double kButton = 36;
constexpr double kLineHeight = 20;
constexpr double kSwatchCornerRadius = 4.0;

}  // namespace

std::shared_ptr<OrvixCollaborationParticipantTableViewCell> OrvixCollaborationParticipantTableViewCell::create(
    const std::string& reuseIdentifier) {
    auto cell = std::shared_ptr<OrvixCollaborationParticipantTableViewCell>(new OrvixCollaborationParticipantTableViewCell());
    cell->initCell(ui::TableViewCellStyle::Default, reuseIdentifier);
    auto& content = *cell->contentView();
    auto swatch = ui::View::create();
    swatch->setIdentifier("cursorSwatchView");
    auto label = [&](const char* identifier, double size) {
        auto made = ui::Label::create();
        made->setIdentifier(identifier);
        made->setFont(ui::Font::fontWithName("brand", size));
        return made;
    };
    auto name = label("nameLabel", 15);
    auto email = label("emailLabel", 12);
    auto button = [&](const char* identifier, void (OrvixCollaborationParticipantTableViewCell::*action)(
                                                  std::shared_ptr<base::Object>)) {
        auto made = ui::Button::create(ui::ButtonType::Custom);
        made->setIdentifier(identifier);
        // The same string names the view and its selector, so both change together when an
        // identifier is edited.
        made->addTarget(cell, base::Selector(action, identifier), ui::ControlEventTouchUpInside);
        return made;
    };
    auto cursor = button("cursorButton", &OrvixCollaborationParticipantTableViewCell::cursorButtonPushed);
    auto interact = button("canInteractButton", &OrvixCollaborationParticipantTableViewCell::canInteractButtonPushed);
    // The element type is spelled out because the list mixes plain views, labels and buttons, from
    // which no common type could be deduced.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{swatch, name, email, cursor, interact})
        content.addSubview(view);
    cell->_cursorSwatchView = swatch;
    cell->_nameLabel = name;
    cell->_emailLabel = email;
    cell->_cursorButton = cursor;
    cell->_canInteractButton = interact;
    // Called by hand because no nib loads this cell. It must follow the outlet assignments: it
    // finds the swatch through its outlet and would otherwise skip the rounding.
    cell->awakeFromNib();
    return cell;
}

void OrvixCollaborationParticipantTableViewCell::awakeFromNib() {
    if (auto swatch = cursorSwatchView()) swatch->layer()->setCornerRadius(kSwatchCornerRadius);
}

void OrvixCollaborationParticipantTableViewCell::cursorButtonPushed(std::shared_ptr<base::Object>) {
    // Without a delegate the tap does nothing. The button's look is not changed here either.
    if (auto target = delegate()) target->didSelectCursor(*this);
}

void OrvixCollaborationParticipantTableViewCell::canInteractButtonPushed(std::shared_ptr<base::Object>) {
    if (auto target = delegate()) target->didSelectCanInteract(*this);
}

void OrvixCollaborationParticipantTableViewCell::layoutSubviews() {
    // The base class lays out first, so the bounds read below are those it leaves behind.
    ui::TableViewCell::layoutSubviews();
    const ui::Rect b = contentView()->bounds();
    if (auto swatch = cursorSwatchView()) swatch->setFrame({b.x() + kMargin, b.midY() - kSwatch / 2, kSwatch, kSwatch});
    // Room for two buttons, each with a margin on its right. With bounds from 0 to 320 this is 320
    // - 2 * 46 = 228: the interact button spans 228 to 264 and the cursor button 274 to 310.
    const double buttonsLeft = b.maxX() - 2 * (kButton + kMargin);
    if (auto button = canInteractButton()) button->setFrame({buttonsLeft, b.midY() - kButton / 2, kButton, kButton});
    if (auto button = cursorButton())
        button->setFrame({buttonsLeft + kButton + kMargin, b.midY() - kButton / 2, kButton, kButton});
    const double left = b.x() + 2 * kMargin + kSwatch;
    // Text fills the gap between swatch and buttons. At width 320, left is 36 and the result is
    // 228 - 10 - 36 = 182. At width 100 it would be 8 - 10 - 36 = -38, which the clamp turns into
    // 0.
    const double width = std::max(0.0, buttonsLeft - kMargin - left);
    // The name ends at the vertical middle and the email starts there, so the pair is centred: in
    // a row 44 high they cover 2 to 22 and 22 to 42.
    if (auto label = nameLabel()) label->setFrame({left, b.midY() - kLineHeight, width, kLineHeight});
    if (auto label = emailLabel()) label->setFrame({left, b.midY(), width, kLineHeight});
}

bool OrvixCollaborationParticipantTableViewCell::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixCollaborationParticipantTableViewCell" || ui::TableViewCell::isKindOfClassNamed(name);
}

}  // namespace orvix
