/*
 * Turns pointer events into one small markup element and draws such elements as arrows.
 * onViewMouseEvent decides whether the pointer is over the visible picture; generateMarkup then
 * rewrites the shared _markup, which starts an instance or becomes the pending update of the
 * running one. Leaving the area removes the instance, so the next point inside starts afresh. draw
 * takes the opposite way, from the element's normalised position to the layer's points and on to
 * renderCursor.
 */
#include "Zentile/Markup/ZTCursorPositionTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Zentile/Views/ZTCollaborationLayer.h"
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Views/ZTMouseEventArgs.h"
#include "Zentile/Views/ZTView.h"
#include "platform/graphics/GraphicsContext.h"

namespace zentile {

namespace {

// Six decimals, so 0.25 becomes "0.250000"; snprintf cuts a very large value to the buffer instead
// of overrunning it.
std::string formatted(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// A missing child reads as 0 (or a released button); a child whose text does not convert raises
// "InvalidCastException" from the typed read.
double childDouble(const ZTXmlElement::Ref& markup, const char* name) {
    auto child = markup ? markup->elementForName(name) : nullptr;
    return child ? child->getTextAsDouble() : 0.0;
}

bool childBool(const ZTXmlElement::Ref& markup, const char* name) {
    auto child = markup ? markup->elementForName(name) : nullptr;
    return child ? child->getTextAsBool() : false;
}

}  // namespace

std::shared_ptr<ZTCursorPositionTool> ZTCursorPositionTool::create() {
    auto tool = std::shared_ptr<ZTCursorPositionTool>(new ZTCursorPositionTool());
    tool->setMarkupType("CursorPosition");
    tool->setIsMutuallyExclusive(false);
    tool->setIsOneShot(false);
    // generateMarkup writes into this element without a null check, so it has to exist before the
    // first pointer event.
    tool->_markup = ZTXmlElement::elementWithName("Markup");
    return tool;
}

void ZTCursorPositionTool::renderCursor(ui::GraphicsContext& context, double x1, double y1, double x2, double y2,
                                        double headWidth, double headHeight, double lineWidth, const ZTColor& color) {
    // The angle points from the tip back along the shaft, so (c, s) is the unit vector of the
    // shaft and (-s, c) is perpendicular to it. Each barb end is the tip plus headWidth along the
    // first, plus or minus headHeight along the second. With the tip at (0, 0), the tail at (8,
    // 12) and a head of 6 by 2, the barbs end near (1.66, 6.10) and (4.99, 3.88).
    const double angle = std::atan2(y1 - y2, x1 - x2);
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    context.saveGState();
    context.setLineWidth(lineWidth);
    context.setStrokeColor(color.uiColor());
    context.setLineCap(ui::LineCap::Round);
    context.setLineJoin(ui::LineJoin::Round);
    context.beginPath();
    context.moveToPoint({x1, y1});
    context.addLineToPoint({x2, y2});
    context.addLineToPoint({x2 + c * headWidth - s * headHeight, y2 + s * headWidth + c * headHeight});
    // Back to the tip, so that the second barb starts there and shaft and head remain one path.
    context.addLineToPoint({x2, y2});
    context.addLineToPoint({x2 + c * headWidth + s * headHeight, y2 + s * headWidth - c * headHeight});
    context.strokePath();
    context.restoreGState();
}

void ZTCursorPositionTool::generateMarkup(const std::shared_ptr<ZTMouseEventArgs>& event) {
    auto view = acetateView();
    if (!view || !event) return;
    // Event coordinates are in the picture's source pixels; they pass through the view's local
    // points to become normalised.
    const ui::Point normalized = view->localToNormalized(view->sourceToLocal({event->x(), event->y()}));
    _markup->setText("X", formatted(normalized.x));
    _markup->setText("Y", formatted(normalized.y));
    _markup->setText("ButtonDown", event->buttons() != 0 ? "True" : "False");
}

void ZTCursorPositionTool::onDeactivated() {
    // Checked here as well because removeMarkup tests the thread before it looks for an instance;
    // with none started, that test is not reached.
    if (isMarkupInstanceStarted()) removeMarkup();
}

void ZTCursorPositionTool::onViewMouseEvent(const std::shared_ptr<ZTMouseEventArgs>& event) {
    if (!event) return;
    switch (event->eventType()) {
        case ZTMouseEventTypeUp:
        case ZTMouseEventTypeDown:
        case ZTMouseEventTypeMove: {
            auto view = acetateView();
            // Without a picture there is no area to test against, so the event is ignored and a
            // running instance stays as it is.
            if (!view || (view->imageWidth() == 0 && view->imageHeight() == 0)) return;
            const ui::Rect bounds = view->bounds();
            // The view's two opposite corners, mapped to source pixels, enclose the part of the
            // picture now shown. Taking minimum and absolute difference keeps the rectangle valid
            // if the mapping swaps them: (100, 50) and (20, 90) give x 20, y 50, width 80, height
            // 40.
            const ui::Point origin = view->localToSource({0, 0});
            const ui::Point far = view->localToSource({bounds.size.width, bounds.size.height});
            const ui::Rect area{std::min(origin.x, far.x), std::min(origin.y, far.y), std::abs(far.x - origin.x),
                                std::abs(far.y - origin.y)};
            // Not-a-number fails every comparison: such a point is outside.
            if (!area.contains({event->x(), event->y()})) {
                removeMarkup();
                return;
            }
            generateMarkup(event);
            if (isMarkupInstanceStarted())
                updateMarkup(_markup);
            else
                startMarkup(_markup, true);
            return;
        }
        case ZTMouseEventTypeLeave:
            removeMarkup();
            return;
        default:
            return;
    }
}

void ZTCursorPositionTool::draw(ZTCollaborationLayer& layer, const ZTGuid& sessionId, const ZTGuid&,
                                const ZTXmlElement::Ref& markup, const ZTColor& defaultColor,
                                ui::GraphicsContext& context) {
    auto framework = layer.framework();
    auto manager = framework ? framework->collaborationManager() : nullptr;
    if (!manager) return;
    auto local = manager->sessionId();
    // Hides only the cursor of the local session; if the manager has no session id, nothing is
    // taken for local.
    if (local && *local == sessionId && !manager->ownCursorVisible()) return;

    const double x = childDouble(markup, "X");
    const double y = childDouble(markup, "Y");
    const bool buttonDown = childBool(markup, "ButtonDown");
    const ui::Point tip = layer.normalizedToLocal({x, y});
    auto view = layer.view();
    // Only the tip is tested, so an arrow near the edge may have its shaft reach beyond the
    // bounds.
    if (!view || !view->bounds().contains(tip)) return;
    // The tail lies 8 right of and 12 below the tip in a y-down layer; a pressed button shows as a
    // doubled line width.
    renderCursor(context, tip.x + 8, tip.y + 12, tip.x, tip.y, 6, 2, buttonDown ? 2 : 1, defaultColor);
}

}  // namespace zentile
