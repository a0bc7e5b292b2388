/*
 * Draws a thin horizontal bar filled in proportion to a stored fraction. The setters store their
 * value and ask for a redraw, and drawRect works everything out again from the stored state and
 * the current bounds. Appearance values arrive by attribute name and go through the same setters
 * as direct calls.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"

namespace ui {

std::shared_ptr<ProgressView> ProgressView::create(ProgressViewStyle style, const Rect& frame) {
    auto view = std::shared_ptr<ProgressView>(new ProgressView);
    view->initWithFrame(frame);
    view->_style = style;
    // An indicator only: it takes no touches itself.
    view->setUserInteractionEnabled(false);
    return view;
}

void ProgressView::setProgress(double progress, bool) {
    // NaN is caught first because std::clamp would return it unchanged; being unequal even to
    // itself, it would also defeat the check below. The animated flag is ignored.
    progress = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    if (progress == _progress) return;
    _progress = progress;
    setNeedsDisplay();
}

// An empty optional goes back to the tint colour, looked up at each drawing.
void ProgressView::setProgressTintColor(std::optional<Color> color) {
    noteAppearanceAttributeSet("progressTintColor");
    _progressTintColor = color;
    setNeedsDisplay();
}

void ProgressView::setTrackTintColor(std::optional<Color> color) {
    noteAppearanceAttributeSet("trackTintColor");
    _trackTintColor = color;
    setNeedsDisplay();
}

Size ProgressView::sizeThatFits(Size size) const {
    // Only the width follows the size offered; without a positive one the current width is kept.
    return {size.width > 0 ? size.width : bounds().width(), _style == ProgressViewStyle::Bar ? 3.0 : 2.0};
}

void ProgressView::drawRect(const Rect&, GraphicsContext& context) {
    Rect b = bounds();
    // The bar is centred in a taller view and cut to the height of a lower one. In 200 x 20 bounds
    // the default style draws from y = 9 to 11, and a progress of 0.25 fills 50 points.
    double h = std::min(b.height(), _style == ProgressViewStyle::Bar ? 3.0 : 2.0);
    Rect track{b.x(), b.midY() - h * 0.5, b.width(), h};
    context.setFillColor(trackTintColor());
    context.fillRect(track);
    context.setFillColor(progressTintColor());
    context.fillRect({track.x(), track.y(), track.width() * _progress, h});
}

// A known name with a value that is not a colour falls through to View, like an unknown name.
bool ProgressView::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    if (attribute == "progressTintColor" && std::holds_alternative<Color>(value)) {
        setProgressTintColor(std::get<Color>(value));
        return true;
    }
    if (attribute == "trackTintColor" && std::holds_alternative<Color>(value)) {
        setTrackTintColor(std::get<Color>(value));
        return true;
    }
    return View::applyAppearanceAttribute(attribute, value);
}

bool ProgressView::isKindOfClassNamed(std::string_view name) const {
    return name == "ProgressView" || View::isKindOfClassNamed(name);
}

}  // namespace ui
