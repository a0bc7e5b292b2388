/*
 * Lays bar button items out in a row, each as a button made here, as its own custom view or as an
 * empty space. setItems builds the buttons in a list parallel to the items, and layoutSubviews and
 * buttonForItem rely on equal indices in the two. Style, translucency and tint changes all go
 * through updateBackground, which works the colour out afresh.
 */
#include "platform/ui/Toolbar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarItemButton.h"

namespace ui {

namespace {
constexpr double kMargin = 8;
constexpr double kSpacing = 8;
}  // namespace

std::shared_ptr<Toolbar> Toolbar::create(const Rect& frame) {
    auto bar = std::shared_ptr<Toolbar>(new Toolbar);
    bar->initWithFrame(frame);
    bar->updateBackground();
    return bar;
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    for (auto& b : _buttons)
        if (b) b->removeFromSuperview();
    _buttons.clear();
    _items = std::move(items);
    for (const auto& item : _items) {
        std::shared_ptr<BarItemButton> button;
        if (!item->isSpace() && !item->customView()) {
            button = BarItemButton::create(item);
            addSubview(button);
        } else if (item->customView()) {
            addSubview(item->customView());
        }
        // Pushed even when null, for spaces and custom views, so that index i means the same item
        // in both lists.
        _buttons.push_back(button);
    }
    setNeedsLayout();
}

// Finds the item by identity; the answer is null for an unknown item, a space or an item with a
// custom view.
std::shared_ptr<Button> Toolbar::buttonForItem(const BarButtonItem* item) const {
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (_items[i].get() == item) return _buttons[i];
    return nullptr;
}

void Toolbar::setBarStyle(BarStyle style) {
    _barStyle = style;
    updateBackground();
}

void Toolbar::setTranslucent(bool translucent) {
    _translucent = translucent;
    updateBackground();
}

void Toolbar::setBarTintColor(std::optional<Color> color) {
    noteAppearanceAttributeSet("barTintColor");
    _barTintColor = color;
    updateBackground();
}

void Toolbar::updateBackground() {
    Color base = _barTintColor.value_or(_barStyle == BarStyle::Black ? Color::white(0.1) : Color::white(0.97));
    Appearance::DefaultsScope defaults;
    // Scales the colour's own alpha, so a tint with alpha 0.5 becomes 0.425 when translucent.
    setBackgroundColor(_translucent ? base.withAlpha(base.alpha * 0.85) : base);
}

Size Toolbar::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : bounds().width(), kHeight}; }

void Toolbar::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    // Widths of everything but the flexible spaces, which share what is left.
    std::vector<double> widths(_items.size(), 0);
    double used = 0;
    int flexible = 0;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        const auto& item = _items[i];
        if (item->systemItem() == BarButtonSystemItem::FlexibleSpace) {
            ++flexible;
            continue;
        }
        if (item->systemItem() == BarButtonSystemItem::FixedSpace) widths[i] = item->width();
        else if (item->customView()) widths[i] = item->customView()->frame().width();
        else widths[i] = _buttons[i]->sizeThatFits({}).width;
        used += widths[i];
    }
    double gaps = _items.empty() ? 0 : kSpacing * static_cast<double>(_items.size() - 1);
    // Width 320 with a 50 button, a flexible space and a 60 button: 320 - 16 - 110 - 16 leaves 178
    // for the space. The last button starts at 252 and ends at 312, the right margin. When the
    // items don't fit, flexible spaces shrink to 0 and the row runs past the edge.
    double free = std::max(0.0, b.width() - 2 * kMargin - used - gaps);
    double x = b.x() + kMargin;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        // The division is reached only for a flexible space, so the count is at least 1 here.
        double w = _items[i]->systemItem() == BarButtonSystemItem::FlexibleSpace ? free / flexible : widths[i];
        View* view = _buttons[i] ? static_cast<View*>(_buttons[i].get()) : _items[i]->customView().get();
        if (view) {
            double h = _buttons[i] ? _buttons[i]->sizeThatFits({}).height : view->frame().height();
            view->setFrame({x, b.midY() - h * 0.5, w, h});
        }
        // Spaces have no view to place but still advance x, with a gap on either side.
        x += w + kSpacing;
    }
}

bool Toolbar::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    if (attribute == "barTintColor" && std::holds_alternative<Color>(value)) {
        setBarTintColor(std::get<Color>(value));
        return true;
    }
    return View::applyAppearanceAttribute(attribute, value);
}

bool Toolbar::isKindOfClassNamed(std::string_view name) const { return name == "Toolbar" || View::isKindOfClassNamed(name); }

}  // namespace ui
