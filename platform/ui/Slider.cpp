/*
 * Turns finger positions into a value within a range and draws that value as a bar with a thumb.
 * Tracking calls pass through continueTracking, which maps the point with valueAt, stores the
 * result and notes whether anything changed. Drawing applies the inverse mapping, and both leave
 * half a thumb free at either end.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

#include "platform/graphics/GraphicsContext.h"

namespace ui {

namespace {
constexpr double kThumb = 28;
}  // namespace

std::shared_ptr<Slider> Slider::create(const Rect& frame) {
    auto slider = std::shared_ptr<Slider>(new Slider);
    slider->initWithFrame({frame.x(), frame.y(), frame.width(), frame.height() > 0 ? frame.height() : 31});
    return slider;
}

void Slider::setValue(double value, bool) {
    // std::clamp needs minimum <= maximum; the two range setters keep that true by dragging the
    // other limit along before they call this.
    value = std::clamp(value, _minimum, _maximum);
    if (value == _value) return;
    _value = value;
    setNeedsDisplay();
}

void Slider::setMinimumValue(double value) {
    _minimum = value;
    if (_maximum < _minimum) _maximum = _minimum;
    setValue(_value);
}

void Slider::setMaximumValue(double value) {
    _maximum = value;
    if (_minimum > _maximum) _minimum = _maximum;
    setValue(_value);
}

Size Slider::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : bounds().width(), 31}; }

double Slider::valueAt(Point p) const {
    Rect b = bounds();
    // At least 1, so that a slider no wider than its thumb does not divide by zero.
    double track = std::max(1.0, b.width() - kThumb);
    // With bounds 128 wide starting at 0, the track is 100 long, and x = 39 gives (39 - 14) / 100
    // = 0.25 of the range.
    double f = std::clamp((p.x - b.x() - kThumb * 0.5) / track, 0.0, 1.0);
    return _minimum + (_maximum - _minimum) * f;
}

bool Slider::beginTracking(Point location) {
    _changed = false;
    return continueTracking(location);
}

bool Slider::continueTracking(Point location) {
    double v = valueAt(location);
    if (v != _value) {
        setValue(v);
        _changed = true;
        if (_continuous) sendActionsForControlEvents(ControlEventValueChanged);
    }
    return true;
}

void Slider::endTracking(Point location) {
    continueTracking(location);
    // `_changed` covers the whole drag, so a non-continuous slider that never left its value sends
    // nothing.
    if (!_continuous && _changed) sendActionsForControlEvents(ControlEventValueChanged);
    _changed = false;
}

void Slider::drawRect(const Rect&, GraphicsContext& context) {
    Rect b = bounds();
    double range = _maximum - _minimum;
    // An empty range would divide by zero; the thumb then rests at the left end.
    double f = range > 0 ? (_value - _minimum) / range : 0;
    double track = std::max(0.0, b.width() - kThumb);
    double x = b.x() + kThumb * 0.5 + track * f;
    if (!isEnabled()) context.setAlpha(0.5);
    context.setFillColor(Color::white(0.72));
    context.fillRect({b.x() + kThumb * 0.5, b.midY() - 1, track, 2});
    context.setFillColor(tintColor());
    context.fillRect({b.x() + kThumb * 0.5, b.midY() - 1, x - b.x() - kThumb * 0.5, 2});
    Rect thumb{x - kThumb * 0.5, b.midY() - kThumb * 0.5, kThumb, kThumb};
    context.setFillColor(Color::whiteColor());
    context.fillEllipseInRect(thumb);
    context.setStrokeColor(Color::white(0, 0.2));
    context.setLineWidth(0.5);
    context.strokeEllipseInRect(thumb);
}

bool Slider::isKindOfClassNamed(std::string_view name) const { return name == "Slider" || Control::isKindOfClassNamed(name); }

}  // namespace ui
