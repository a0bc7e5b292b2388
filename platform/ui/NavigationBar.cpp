/*
 * Shows the top item of a stack as a title, bar buttons and a back button. Stack changes end in
 * showTopItem, which observes the new top item, discards the old buttons, builds new ones and asks
 * for layout; a change of the item's observed properties runs the same path again. layoutSubviews
 * then places the buttons from both ends inward and fits the title between them. Colours and fonts
 * take a separate path through updateBackground and updateTitle, which the style setters call.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarItemButton.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace ui {

namespace {
constexpr double kMargin = 8;
constexpr double kSpacing = 8;
}  // namespace

std::shared_ptr<NavigationBar> NavigationBar::create(const Rect& frame) {
    auto bar = std::shared_ptr<NavigationBar>(new NavigationBar);
    bar->initWithFrame(frame);
    Appearance::DefaultsScope defaults;
    bar->_titleLabel = Label::create();
    bar->_titleLabel->setTextAlignment(TextAlignment::Center);
    bar->addSubview(bar->_titleLabel);
    bar->updateBackground();
    bar->updateTitle();
    return bar;
}

NavigationBar::~NavigationBar() {
    if (auto item = _observed.lock()) item->removeObserver(this);
}

// With three items this is index 1; the size check also keeps the unsigned subtraction from
// wrapping.
std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    return _items.size() < 2 ? nullptr : _items[_items.size() - 2];
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool) {
    if (!item || std::find(_items.begin(), _items.end(), item) != _items.end()) return;
    _items.push_back(std::move(item));
    showTopItem();
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItemAnimated(bool) {
    if (_items.empty()) return nullptr;
    auto top = _items.back();
    _items.pop_back();
    showTopItem();
    return top;
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    _items = std::move(items);
    showTopItem();
}

void NavigationBar::showTopItem() {
    // Removed first, since this runs again on every observed change and the callbacks would
    // otherwise pile up on the same item.
    if (auto old = _observed.lock()) old->removeObserver(this);
    auto top = topItem();
    _observed = top;
    if (top) {
        // Weak, because the bar owns the item that stores the callback and a strong reference
        // would form a cycle.
        std::weak_ptr<NavigationBar> weak = std::static_pointer_cast<NavigationBar>(shared_from_this());
        for (const char* key : {"title", "titleView", "leftBarButtonItems", "rightBarButtonItems"})
            top->addObserver(shared_from_this(), key, [weak](base::Object&, const std::string&) {
                if (auto bar = weak.lock()) bar->showTopItem();
            });
    }
    for (auto& b : _left) b->removeFromSuperview();
    for (auto& b : _right) b->removeFromSuperview();
    _left.clear();
    _right.clear();
    if (_back) _back->removeFromSuperview();
    _back.reset();
    if (_titleView) _titleView->removeFromSuperview();
    _titleView.reset();
    if (top) {
        for (const auto& item : top->leftBarButtonItems()) _left.push_back(BarItemButton::create(item));
        for (const auto& item : top->rightBarButtonItems()) _right.push_back(BarItemButton::create(item));
        auto below = backItem();
        if (below && top->leftBarButtonItems().empty() && !top->hidesBackButton()) {
            // A back item on the item below overrides that item's own title. With "Inbox" below,
            // the button reads the arrow and "Inbox"; an empty title becomes "Back".
            std::string title = below->backBarButtonItem() ? below->backBarButtonItem()->title() : below->title();
            if (title.empty()) title = "Back";
            _backItem = BarButtonItem::create(kBackArrow + title, BarButtonItemStyle::Plain, weak_from_this(),
                                              base::Selector(&NavigationBar::backTapped, "backTapped"));
            _back = BarItemButton::create(_backItem);
        }
        _titleView = top->titleView();
    }
    for (auto& b : _left) addSubview(b);
    for (auto& b : _right) addSubview(b);
    if (_back) addSubview(_back);
    if (_titleView) addSubview(_titleView);
    // Comes after _titleView is set, because updateTitle hides the label when there is one.
    updateTitle();
    setNeedsLayout();
}

void NavigationBar::backTapped() {
    auto top = topItem();
    if (!top) return;
    // Keeps the bar alive while the delegate runs, which may pop a controller and release owners
    // of the bar.
    auto keep = shared_from_this();
    auto d = delegate();
    // Without a delegate the bar pops the item itself; a delegate that has already popped it
    // answers false, or a second item would go.
    if (!d || d->navigationBarShouldPopItem(*this, *top)) popNavigationItemAnimated(true);
}

// Matches by identity among the left and right buttons only; the back button is not searched.
std::shared_ptr<Button> NavigationBar::buttonForItem(const BarButtonItem* item) const {
    for (const auto* list : {&_left, &_right})
        for (const auto& b : *list)
            if (b->item().get() == item) return b;
    return nullptr;
}

std::shared_ptr<Button> NavigationBar::backButton() const { return _back; }

// ---- look

void NavigationBar::setBarStyle(BarStyle style) {
    _barStyle = style;
    // Both follow, as the style picks the default background and the default title colour.
    updateBackground();
    updateTitle();
}

void NavigationBar::setTranslucent(bool translucent) {
    _translucent = translucent;
    updateBackground();
}

void NavigationBar::setBarTintColor(std::optional<Color> color) {
    noteAppearanceAttributeSet("barTintColor");
    _barTintColor = color;
    updateBackground();
}

void NavigationBar::setTitleTextAttributes(TextAttributes attributes) {
    noteAppearanceAttributeSet("titleTextAttributes");
    _titleTextAttributes = std::move(attributes);
    updateTitle();
}

void NavigationBar::updateBackground() {
    Color base = _barTintColor.value_or(_barStyle == BarStyle::Black ? Color::white(0.1) : Color::white(0.97));
    Appearance::DefaultsScope defaults;
    // The base colour's own opacity is scaled, not replaced: a tint of alpha 0.5 becomes 0.425.
    setBackgroundColor(_translucent ? base.withAlpha(base.alpha * 0.85) : base);
    setNeedsDisplay();
}

void NavigationBar::updateTitle() {
    // Set as the label's own values: the bar's title attributes, not label rules, decide its look.
    auto top = topItem();
    _titleLabel->setText(top ? top->title() : "");
    _titleLabel->setHidden(_titleView != nullptr);
    _titleLabel->setFont(_titleTextAttributes.font.value_or(Font::boldSystemFont(17)));
    _titleLabel->setTextColor(
        _titleTextAttributes.foregroundColor.value_or(_barStyle == BarStyle::Black ? Color::whiteColor() : Color::black()));
    setNeedsLayout();
}

Size NavigationBar::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : bounds().width(), kHeight}; }

void NavigationBar::layoutSubviews() {
    View::layoutSubviews();
    Rect b = bounds();
    double left = b.x() + kMargin;
    // edge is the next free position and moves inward past each button. On a 320-point bar at x 0,
    // a left button 60 wide takes 8 to 68 and leaves 76; a right one 50 wide takes 262 to 312 and
    // leaves 254.
    auto place = [&](const std::shared_ptr<BarItemButton>& button, bool fromLeft, double& edge) {
        Size s = button->sizeThatFits({});
        double x = fromLeft ? edge : edge - s.width;
        button->setFrame({x, b.midY() - s.height * 0.5, s.width, s.height});
        edge = fromLeft ? x + s.width + kSpacing : x - kSpacing;
    };
    if (_back) place(_back, true, left);
    for (auto& button : _left) place(button, true, left);
    double right = b.maxX() - kMargin;
    for (auto& button : _right) place(button, false, right);
    // The title centred on the bar where it fits, else in the space between the items.
    View* title = _titleView ? _titleView.get() : _titleLabel.get();
    Size s = _titleView ? _titleView->frame().size : _titleLabel->sizeThatFits({});
    double space = std::max(0.0, right - left);
    double width = std::min(s.width, space);
    // Between 76 and 254 a title 200 wide shrinks to 178 and starts at 76 rather than at the
    // centred 71; one 100 wide stays centred at 110. The inner max keeps the upper limit from
    // falling below the lower when buttons overlap, which std::clamp requires.
    double x = std::clamp(b.midX() - width * 0.5, left, std::max(left, right - width));
    title->setFrame({x, b.midY() - s.height * 0.5, width, s.height});
}

void NavigationBar::drawRect(const Rect&, GraphicsContext& context) {
    // The hairline under the bar.
    Rect b = bounds();
    context.setFillColor(Color::white(0, 0.3));
    context.fillRect({b.x(), b.maxY() - 0.5, b.width(), 0.5});
}

bool NavigationBar::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    if (attribute == "barTintColor" && std::holds_alternative<Color>(value)) {
        setBarTintColor(std::get<Color>(value));
        return true;
    }
    if (attribute == "titleTextAttributes" && std::holds_alternative<TextAttributes>(value)) {
        setTitleTextAttributes(std::get<TextAttributes>(value));
        return true;
    }
    // A known name with a value of another type also ends up here.
    return View::applyAppearanceAttribute(attribute, value);
}

bool NavigationBar::isKindOfClassNamed(std::string_view name) const {
    return name == "NavigationBar" || View::isKindOfClassNamed(name);
}

}  // namespace ui
