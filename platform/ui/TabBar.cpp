/*
 * Builds a button for each item and keeps the two lists parallel, so that an index into one is
 * valid in the other. setItems rebuilds the buttons and observes the items; a changed title or
 * image then leads back to refreshButton for the matching index. A tap is turned from button to
 * item and handed to the delegate, whose owner is expected to call setSelectedItem. Layout divides
 * the width among the buttons.
 */
#include "platform/ui/TabBar.h"

#include <algorithm>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarItem.h"

namespace ui {

namespace {
constexpr double kImageSide = 30;
constexpr double kTitleHeight = 12;
}  // namespace

std::shared_ptr<TabBarButton> TabBarButton::create() {
    auto button = std::shared_ptr<TabBarButton>(new TabBarButton);
    button->initWithFrame({});
    button->_imageView = ImageView::create();
    button->_imageView->setContentMode(ContentMode::ScaleAspectFit);
    // The image and the label take no touches themselves, so that these reach the button around
    // them.
    button->_imageView->setUserInteractionEnabled(false);
    button->addSubview(button->_imageView);
    button->_titleLabel = Label::create();
    button->_titleLabel->setFont(Font::systemFont(10));
    button->_titleLabel->setTextAlignment(TextAlignment::Center);
    button->_titleLabel->setUserInteractionEnabled(false);
    button->addSubview(button->_titleLabel);
    // Comes last because it uses both the label and the image view.
    button->refreshColours();
    return button;
}

void TabBarButton::setSelected(bool selected) {
    // The base class stores the flag first, since refreshColours reads it back through isSelected.
    Control::setSelected(selected);
    refreshColours();
}

void TabBarButton::tintColorDidChange() {
    Control::tintColorDidChange();
    refreshColours();
}

void TabBarButton::refreshColours() {
    // The scope lasts until the method returns, so it has to be declared before the setters it is
    // meant to cover.
    Appearance::DefaultsScope defaults;
    _titleLabel->setTextColor(isSelected() ? tintColor() : Color::white(0.56));
    _imageView->setAlpha(isSelected() ? 1.0 : 0.6);
}

void TabBarButton::layoutSubviews() {
    Control::layoutSubviews();
    const Rect b = bounds();
    // At a height of 49 there are 49 - 12 - 6 = 31 points free and the side is capped at 30; at 40
    // it shrinks to 22, and below 18 it is 0.
    const double side = std::min(kImageSide, std::max(0.0, b.height() - kTitleHeight - 6));
    _imageView->setFrame({b.midX() - side / 2, b.y() + 3, side, side});
    _titleLabel->setFrame({b.x() + 1, b.maxY() - kTitleHeight - 2, std::max(0.0, b.width() - 2), kTitleHeight});
}

bool TabBarButton::isKindOfClassNamed(std::string_view name) const {
    return name == "TabBarButton" || Control::isKindOfClassNamed(name);
}

std::shared_ptr<TabBar> TabBar::create(const Rect& frame) {
    auto bar = std::shared_ptr<TabBar>(new TabBar);
    bar->initWithFrame(frame);
    bar->updateBackground();
    return bar;
}

TabBar::~TabBar() {
    for (auto& item : _items) item->removeObserver(this);
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items, bool) {
    // The old items may live on elsewhere or appear in the new list too, so their observers go
    // first; otherwise a kept item would be observed twice.
    for (auto& item : _items) item->removeObserver(this);
    for (auto& button : _buttons) button->removeFromSuperview();
    _buttons.clear();
    _items = std::move(items);
    // Captured weakly, so that a callback stored with an item does not keep the bar alive.
    // shared_from_this needs a bar already owned by a shared_ptr, as create returns it.
    std::weak_ptr<TabBar> weak = std::static_pointer_cast<TabBar>(shared_from_this());
    for (std::size_t i = 0; i < _items.size(); ++i) {
        auto button = TabBarButton::create();
        button->addTarget(weak_from_this(), base::Selector(&TabBar::buttonTapped, "buttonTapped:"),
                          ControlEventTouchUpInside);
        addSubview(button);
        _buttons.push_back(button);
        // Used only to compare identity and not dereferenced, so the callback does not own the
        // item it is attached to.
        const TabBarItem* raw = _items[i].get();
        for (const char* key : {"title", "image"})
            _items[i]->addObserver(shared_from_this(), key, [weak, raw](base::Object&, const std::string&) {
                auto bar = weak.lock();
                if (!bar) return;
                // The position is looked up at the time of the change, and an item listed twice
                // has both its buttons refreshed.
                for (std::size_t at = 0; at < bar->_items.size(); ++at)
                    if (bar->_items[at].get() == raw) bar->refreshButton(at);
            });
        // Must follow the push_back above, because refreshButton reads `_buttons` at this index.
        refreshButton(i);
    }
    // Checked after the loop, since buttonForItem searches the new items and buttons; a selection
    // that is no longer listed is dropped.
    if (auto selected = _selectedItem.lock(); selected && !buttonForItem(selected.get())) _selectedItem.reset();
    setNeedsLayout();
}

void TabBar::refreshButton(std::size_t index) {
    const auto& item = _items[index];
    const auto& button = _buttons[index];
    button->setIdentifier(item->title());
    button->titleLabel()->setText(item->title());
    button->imageView()->setImage(item->image());
    button->setSelected(item == _selectedItem.lock());
    setNeedsLayout();
}

void TabBar::setSelectedItem(const std::shared_ptr<TabBarItem>& item) {
    // An item that is not in the bar selects nothing, and the loop below then leaves every button
    // unselected.
    _selectedItem = item && buttonForItem(item.get()) ? item : nullptr;
    for (std::size_t i = 0; i < _items.size(); ++i) _buttons[i]->setSelected(_items[i] == item);
}

std::shared_ptr<TabBarButton> TabBar::buttonForItem(const TabBarItem* item) const {
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (_items[i].get() == item) return _buttons[i];
    return nullptr;
}

void TabBar::buttonTapped(const std::shared_ptr<TabBarButton>& button) {
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        if (_buttons[i] != button) continue;
        // A copy, so that the item outlives the call even if the delegate replaces the bar's
        // items; the loop is left right afterwards for the same reason.
        auto item = _items[i];
        if (auto delegate = _delegate.lock()) delegate->tabBarDidSelectItem(*this, item);
        return;
    }
}

void TabBar::setTranslucent(bool translucent) {
    _translucent = translucent;
    updateBackground();
}

void TabBar::setBarTintColor(std::optional<Color> color) {
    noteAppearanceAttributeSet("barTintColor");
    _barTintColor = color;
    updateBackground();
}

void TabBar::updateBackground() {
    Color base = _barTintColor.value_or(Color::white(0.97));
    Appearance::DefaultsScope defaults;
    // Translucency scales the colour's own alpha: 1 becomes 0.85, and 0.5 becomes 0.425.
    setBackgroundColor(_translucent ? base.withAlpha(base.alpha * 0.85) : base);
}

Size TabBar::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : bounds().width(), kHeight}; }

void TabBar::layoutSubviews() {
    View::layoutSubviews();
    // Without buttons the division below would be by zero.
    if (_buttons.empty()) return;
    const Rect b = bounds();
    // Four buttons in a bar 320 wide get 80 each, the third starting at 160.
    const double width = b.width() / static_cast<double>(_buttons.size());
    for (std::size_t i = 0; i < _buttons.size(); ++i)
        _buttons[i]->setFrame({b.x() + width * static_cast<double>(i), b.y(), width, b.height()});
}

bool TabBar::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    if (attribute == "barTintColor" && std::holds_alternative<Color>(value)) {
        setBarTintColor(std::get<Color>(value));
        return true;
    }
    return View::applyAppearanceAttribute(attribute, value);
}

bool TabBar::isKindOfClassNamed(std::string_view name) const { return name == "TabBar" || View::isKindOfClassNamed(name); }

}  // namespace ui
