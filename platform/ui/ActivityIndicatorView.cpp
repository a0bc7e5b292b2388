/*
 * Draws a spinner whose position is worked out from the monotonic clock at draw time, not from a
 * stored counter. One animating flag, flipped by starting and stopping, decides whether the phase
 * moves and, with the hides-when-stopped setting, whether the view shows. Each draw keeps the
 * phase it painted in _drawnPhase.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>

#include "platform/base/Clock.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Layer.h"

namespace ui {

namespace {

// Also the number of steps per second in phaseAt. The angle step and the 11.0 divisor in drawRect
// assume twelve, so change them together.
constexpr int kSpokes = 12;

}  // namespace

std::shared_ptr<ActivityIndicatorView> ActivityIndicatorView::create(ActivityIndicatorViewStyle style) {
    auto view = std::shared_ptr<ActivityIndicatorView>(new ActivityIndicatorView);
    view->initWithFrame({});
    view->_style = style;
    // The style must already be set, since it picks the side: 37 for WhiteLarge, otherwise 20.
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
    // An explicit colour wins over the style; setting nullopt brings the style's own colour back.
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
    // Turning this off while stopped reveals the spinner, at rest in phase 0.
    setHidden(hides && !_animating);
}

void ActivityIndicatorView::startAnimating() {
    _animating = true;
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
    _animating = false;
    if (_hidesWhenStopped) setHidden(true);
    setNeedsDisplay();
}

int ActivityIndicatorView::phaseAt(double monotonicSeconds) const {
    if (!_animating) return 0;
    // One turn takes a second: at 2.5 s the step is 30, giving phase 6.
    const auto step = static_cast<long long>(std::floor(monotonicSeconds * kSpokes));
    // The second modulo keeps the phase within 0 to 11 for negative steps too: -1 becomes 11.
    return static_cast<int>(((step % kSpokes) + kSpokes) % kSpokes);
}

bool ActivityIndicatorView::spinsOnScreen(const Layer& layer) {
    auto spinner = std::dynamic_pointer_cast<ActivityIndicatorView>(layer.delegate());
    if (!spinner || !spinner->isAnimating()) return false;
    // A hidden or fully transparent ancestor also conceals the spinner, so the walk goes up to the
    // root.
    for (auto view = std::static_pointer_cast<View>(spinner); view; view = view->superview())
        if (view->isHidden() || view->alpha() <= 0) return false;
    return true;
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
    const int phase = phaseAt(base::Clock::current()->monotonicSeconds());
    _drawnPhase = phase;
    for (int i = 0; i < kSpokes; ++i) {
        double angle = i * M_PI / 6;
        // The brightest spoke is the phase's; those behind it fade.
        const int behind = ((phase - i) % kSpokes + kSpokes) % kSpokes;
        // Alpha falls from full at the phase's spoke to a quarter at the one 11 behind.
        context.setStrokeColor(base.withAlpha(base.alpha * (0.25 + 0.75 * (kSpokes - 1 - behind) / 11.0)));
        context.beginPath();
        context.moveToPoint({c.x + std::cos(angle) * radius * 0.45, c.y + std::sin(angle) * radius * 0.45});
        context.addLineToPoint({c.x + std::cos(angle) * radius * 0.9, c.y + std::sin(angle) * radius * 0.9});
        context.strokePath();
    }
}

bool ActivityIndicatorView::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    if (attribute == "color" && std::holds_alternative<Color>(value)) {
        // Going through the setter also requests the redraw.
        setColor(std::get<Color>(value));
        return true;
    }
    return View::applyAppearanceAttribute(attribute, value);
}

bool ActivityIndicatorView::isKindOfClassNamed(std::string_view name) const {
    return name == "ActivityIndicatorView" || View::isKindOfClassNamed(name);
}

}  // namespace ui
