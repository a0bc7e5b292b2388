#include "ui/ActivityIndicatorView.h"

#include <cmath>

#include "ui/GraphicsContext.h"

namespace ui {

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(ActivityIndicatorViewStyle style) {
    auto view = std::shared_ptr<ActivityIndicatorView>(new ActivityIndicatorView);
    view->initWithFrame({});
    view->_style = style;
    view->setFrame({{0, 0}, view->sizeThatFits({})});
    view->setUserInteractionEnabled(false);
    view->setHidden(true);
    return view;
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    _style = style;
    setNeedsDisplay();
}

Color ActivityIndicatorView::color() const {
    if (_color) return *_color;
    return _style == ActivityIndicatorViewStyle::Gray ? Color::white(0.5) : Color::whiteColor();
}

void ActivityIndicatorView::setColor(std::optional<Color> color) {
    noteAppearanceAttributeSet("color");
    _color = color;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    _hidesWhenStopped = hides;
    setHidden(hides && !_animating);
}

void ActivityIndicatorView::startAnimating() {
    _animating = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    _animating = false;
    if (_hidesWhenStopped) setHidden(true);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    double side = _style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
    return {side, side};
}

void ActivityIndicatorView::drawRect(const Rect&, GraphicsContext& context) {
    Rect b = bounds();
    double radius = std::min(b.width(), b.height()) * 0.5;
    Point c = b.center();
    Color base = color();
    context.setLineWidth(std::max(1.5, radius * 0.18));
    context.setLineCap(LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        double angle = i * M_PI / 6;
        context.setStrokeColor(base.withAlpha(base.alpha * (0.25 + 0.75 * i / 11.0)));
        context.beginPath();
        context.moveToPoint({c.x + std::cos(angle) * radius * 0.45, c.y + std::sin(angle) * radius * 0.45});
        context.addLineToPoint({c.x + std::cos(angle) * radius * 0.9, c.y + std::sin(angle) * radius * 0.9});
        context.strokePath();
    }
}

bool ActivityIndicatorView::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    if (attribute == "color" && std::holds_alternative<Color>(value)) {
        setColor(std::get<Color>(value));
        return true;
    }
    return View::applyAppearanceAttribute(attribute, value);
}

bool ActivityIndicatorView::isKindOfClassNamed(std::string_view name) const {
    return name == "ActivityIndicatorView" || View::isKindOfClassNamed(name);
}

}  // namespace ui
