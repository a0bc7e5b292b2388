/*
 * Keeps one on-off state, flips it when a touch ends inside, and draws it at a fixed size. The
 * setters store their value and ask for a redraw; drawRect then derives the track, its colours and
 * the thumb's place from the stored state.
 */
#include "platform/ui/Switch.h"

#include <cmath>

#include "platform/graphics/GraphicsContext.h"

namespace ui {

std::shared_ptr<Switch> Switch::create(const Rect& frame) {
    auto control = std::shared_ptr<Switch>(new Switch);
    // Only the origin of the given frame is used; its size gives way to kSize.
    control->initWithFrame({frame.origin, kSize});
    return control;
}

void Switch::setOn(bool on, bool) {
    if (on == _on) return;
    _on = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(std::optional<Color> color) {
    noteAppearanceAttributeSet("onTintColor");
    _onTintColor = color;
    setNeedsDisplay();
}

void Switch::setThumbTintColor(std::optional<Color> color) {
    noteAppearanceAttributeSet("thumbTintColor");
    _thumbTintColor = color;
    setNeedsDisplay();
}

void Switch::endTracking(Point location) {
    Control::endTracking(location);
    // A finger lifted outside leaves the state alone and sends no value change.
    if (!isInsideForTracking(location)) return;
    // Flipped before the actions go out, so that their receivers read the new state from isOn.
    setOn(!_on, true);
    sendActionsForControlEvents(ControlEventValueChanged);
}

namespace {
void addCapsule(GraphicsContext& c, const Rect& r) {
    // Half the height makes each end a half circle; the 49 x 29 track gets radius 14.5 and arc
    // centres at x = 15.5 and 35.5.
    double radius = r.height() * 0.5;
    c.beginPath();
    c.addArc({r.minX() + radius, r.midY()}, radius, M_PI / 2, 3 * M_PI / 2, true);
    c.addArc({r.maxX() - radius, r.midY()}, radius, -M_PI / 2, M_PI / 2, true);
    c.closePath();
}
}  // namespace

void Switch::drawRect(const Rect&, GraphicsContext& context) {
    Rect track = Rect{{0, 0}, kSize}.insetBy(1, 1);
    if (!isEnabled()) context.setAlpha(0.5);
    if (_on) {
        context.setFillColor(onTintColor());
        addCapsule(context, track);
        context.fillPath();
    } else {
        context.setStrokeColor(tintColor());
        context.setLineWidth(1.5);
        addCapsule(context, track);
        context.strokePath();
    }
    double d = track.height() - 2;
    // The thumb is 27 wide and keeps one point from the track's edge: x = 50 - 27 - 1 = 22 when
    // on, 1 + 1 = 2 when off.
    double x = _on ? track.maxX() - d - 1 : track.minX() + 1;
    context.setFillColor(thumbTintColor());
    context.fillEllipseInRect({x, track.minY() + 1, d, d});
    context.setStrokeColor(Color::white(0, 0.15));
    context.setLineWidth(0.5);
    context.strokeEllipseInRect({x, track.minY() + 1, d, d});
}

bool Switch::applyAppearanceAttribute(const std::string& attribute, const AppearanceValue& value) {
    // The type is checked along with the name, because std::get would throw on a value that is not
    // a Color; such a value goes on to Control.
    if (attribute == "onTintColor" && std::holds_alternative<Color>(value)) {
        setOnTintColor(std::get<Color>(value));
        return true;
    }
    if (attribute == "thumbTintColor" && std::holds_alternative<Color>(value)) {
        setThumbTintColor(std::get<Color>(value));
        return true;
    }
    return Control::applyAppearanceAttribute(attribute, value);
}

bool Switch::isKindOfClassNamed(std::string_view name) const { return name == "Switch" || Control::isKindOfClassNamed(name); }

}  // namespace ui
