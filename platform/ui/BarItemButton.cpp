#include "platform/ui/BarItemButton.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"

namespace ui {

namespace {

// The tallest picture a bar shows: its 44 points keep room above and below.
constexpr double kLargestPictureHeight = 28;

// A picture made for a larger place (or without its @2x twin) is drawn at the bar's size with its pixels packed
// closer, which a dense screen shows sharp, instead of standing over the bar at its own size.
std::shared_ptr<Image> fittedToBar(const std::shared_ptr<Image>& image) {
    if (!image || image->size().height <= kLargestPictureHeight) return image;
    return image->withScale(image->scale() * image->size().height / kLargestPictureHeight);
}

}  // namespace

std::shared_ptr<BarItemButton> BarItemButton::create(const std::shared_ptr<BarButtonItem>& item) {
    auto button = std::shared_ptr<BarItemButton>(new BarItemButton);
    button->initButton(ButtonType::System, {});
    // The bar's look, not label rules, decides the title's font.
    button->titleLabel()->setFont(Font::systemFont(17));
    button->_item = item;
    button->setIdentifier(item->title());
    button->addTarget(button, base::Selector(&BarItemButton::tapped, "tapped"), ControlEventTouchUpInside);
    std::weak_ptr<BarItemButton> weak = button;
    for (const char* key : {"title", "image", "enabled", "tintColor"})
        item->addObserver(button, key, [weak](base::Object&, const std::string&) {
            if (auto b = weak.lock()) b->refresh();
        });
    button->refresh();
    return button;
}

BarItemButton::~BarItemButton() {
    if (auto item = _item.lock()) item->removeObserver(this);
}

void BarItemButton::refresh() {
    auto item = _item.lock();
    if (!item) return;
    setTitle(item->title());
    if (item->image()) setImage(fittedToBar(item->image()));
    setEnabled(item->isEnabled());
    setTintColor(item->tintColor());
    titleLabel()->setFont(item->style() == BarButtonItemStyle::Done ? Font::boldSystemFont(17) : Font::systemFont(17));
    if (auto super = superview()) super->setNeedsLayout();
}

void BarItemButton::tapped() {
    if (auto item = _item.lock()) item->performAction();
}

bool BarItemButton::isKindOfClassNamed(std::string_view name) const {
    // Not a kind of Button for appearance rules: on the platform bar items are no buttons.
    return name == "BarItemButton" || Control::isKindOfClassNamed(name);
}

}  // namespace ui
