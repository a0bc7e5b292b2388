/*
 * Draws the loupe's crosshair from one state number, which selects both colour and shape. Setting
 * the state only stores it and requests a redraw, and drawRect() reads it when the view is drawn.
 * Positions are taken from the centre of the bounds, so the figure keeps its size in a frame of
 * any size.
 */
#include "Orvix/Measurements/LoupeCrosshairView.h"

#include "platform/graphics/GraphicsContext.h"

namespace orvix {

namespace {

// The outer radius is also half the length of the cross. About a centre at 62.5, an arm runs from
// 42.5 to 82.5, and the ticks of state 2 cover only the distances from 10 to 20.
constexpr double kOuterRadius = 20;
constexpr double kInnerRadius = 10;

void stroke(ui::GraphicsContext& context, ui::Point from, ui::Point to) {
    context.beginPath();
    context.moveToPoint(from);
    context.addLineToPoint(to);
    context.strokePath();
}

void cross(ui::GraphicsContext& context, ui::Point c) {
    stroke(context, {c.x - kOuterRadius, c.y}, {c.x + kOuterRadius, c.y});
    stroke(context, {c.x, c.y - kOuterRadius}, {c.x, c.y + kOuterRadius});
}

void circle(ui::GraphicsContext& context, ui::Point c, double radius) {
    context.strokeEllipseInRect({c.x - radius, c.y - radius, 2 * radius, 2 * radius});
}

}  // namespace

std::shared_ptr<LoupeCrosshairView> LoupeCrosshairView::create(const ui::Rect& frame) {
    auto view = std::shared_ptr<LoupeCrosshairView>(new LoupeCrosshairView());
    view->initWithFrame(frame);
    return view;
}

void LoupeCrosshairView::setCrosshairState(std::uint64_t state) {
    _crosshairState = state;
    setNeedsDisplay();
}

ui::Color LoupeCrosshairView::colorForCrosshair() const {
    switch (_crosshairState) {
        case 1: return ui::Color::rgba(1, 1, 0);
        case 2: return ui::Color::greenColor();
        default: return ui::Color::redColor();
    }
}

void LoupeCrosshairView::drawRect(const ui::Rect&, ui::GraphicsContext& context) {
    const auto b = bounds();
    const ui::Point c = b.center();
    context.saveGState();
    context.setStrokeColor(colorForCrosshair());
    context.setLineWidth(1);
    // The cases are split differently from the colours: here the default serves state 1 and
    // unknown states, while for the colour it serves 0 and unknown states.
    switch (_crosshairState) {
        case 0: cross(context, c); break;
        case 2:
            stroke(context, {c.x, c.y - kInnerRadius}, {c.x, c.y - kOuterRadius});
            stroke(context, {c.x + kInnerRadius, c.y}, {c.x + kOuterRadius, c.y});
            stroke(context, {c.x, c.y + kInnerRadius}, {c.x, c.y + kOuterRadius});
            stroke(context, {c.x - kInnerRadius, c.y}, {c.x - kOuterRadius, c.y});
            circle(context, c, kInnerRadius);
            break;
        default:
            cross(context, c);
            circle(context, c, kOuterRadius);
    }
    context.restoreGState();
}

}  // namespace orvix
