/*
 * Records a pointer drag as strokes of normalised points and draws such strokes from their text. A
 * press starts an instance through startPolyline; each move goes to continuePolyline, which clips
 * the new segment against the unit square and extends, ends or restarts the instance. _lastPoint,
 * _outOfBounds and _points carry the stroke from one event to the next, and generateMarkup
 * rebuilds the whole text from _points after each addition. Code that holds _pointsLock must let
 * go before calling another method that takes it.
 */
#include "Zentile/Markup/ZTPolylineTool.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "Zentile/Views/ZTCollaborationLayer.h"
#include "Zentile/Log/ZTLog.h"
#include "Zentile/Utility/TextHelpers.h"
#include "Zentile/Views/ZTMouseEventArgs.h"
#include "Zentile/Views/ZTView.h"
#include "platform/graphics/GraphicsContext.h"

namespace zentile {

namespace {

bool isFinite(ui::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The edges count as inside, in agreement with clipCode, so a point clipped to exactly 0 or 1 can
// start a stroke.
bool inUnitSquare(double x, double y) { return x >= 0 && x <= 1 && y >= 0 && y <= 1; }

}  // namespace

std::shared_ptr<ZTPolylineTool> ZTPolylineTool::create() {
    auto tool = std::shared_ptr<ZTPolylineTool>(new ZTPolylineTool());
    tool->setMarkupType("Polyline");
    tool->setIsMutuallyExclusive(true);
    tool->setIsOneShot(false);
    tool->_markup = ZTXmlElement::elementWithName("Markup");
    return tool;
}

void ZTPolylineTool::onActivated() {}

// Ends the drag without removing the instance, so a stroke already written stays.
void ZTPolylineTool::onDeactivated() {
    _isDrawing = false;
    _outOfBounds = false;
}

// Copies the list under the lock, but the ZTPoint objects in it are shared with the tool.
std::vector<std::shared_ptr<ZTPoint>> ZTPolylineTool::points() const {
    std::lock_guard guard(_pointsLock);
    return _points;
}

void ZTPolylineTool::setPoints(std::vector<std::shared_ptr<ZTPoint>> points) {
    std::lock_guard guard(_pointsLock);
    _points = std::move(points);
}

void ZTPolylineTool::addPoint(ui::Point point) {
    std::lock_guard guard(_pointsLock);
    _points.push_back(ZTPoint::create(point));
}

// Without a view the coordinates come back unconverted.
ui::Point ZTPolylineTool::normalized(double x, double y) const {
    auto view = acetateView();
    if (!view) return {x, y};
    return view->localToNormalized(view->sourceToLocal({x, y}));
}

// ---- input

void ZTPolylineTool::onViewMouseEvent(const std::shared_ptr<ZTMouseEventArgs>& event) {
    if (!event) return;
    switch (event->eventType()) {
        case ZTMouseEventTypeDown:
            // A press during a drag, such as a second button, is ignored. If the start fails,
            // _isDrawing stays false and moves are ignored until the next press.
            if (!_isDrawing) _isDrawing = startPolyline(event->x(), event->y(), true);
            return;
        case ZTMouseEventTypeMove:
            if (_isDrawing) continuePolyline(event->x(), event->y());
            return;
        case ZTMouseEventTypeUp:
            _isDrawing = false;
            return;
        default:
            // Enter, leave, wheel and double click carry no stroke; any other type is no event at all. Either way
            // the view's input firing goes on.
            return;
    }
}

// Discards the earlier points even when the start then fails. Pass normalize as false for points
// already in the unit square's coordinates, as restartAt does; converting them twice would
// misplace them.
bool ZTPolylineTool::startPolyline(double x, double y, bool normalize) {
    {
        std::lock_guard guard(_pointsLock);
        _points.clear();
    }
    if (normalize) {
        const ui::Point p = normalized(x, y);
        x = p.x;
        y = p.y;
    }
    _lastPoint = {x, y};
    // Not-a-number fails every comparison, so a point that is not finite never starts a stroke.
    if (!inUnitSquare(x, y)) {
        _outOfBounds = true;
        return false;
    }
    _outOfBounds = false;
    addPoint({x, y});
    // The text must hold the first point before startMarkup, which sends the element at once.
    generateMarkup();
    startMarkup(_markup, true);
    // False when the manager gave no instance id, so the caller does not go on with a stroke that
    // has nowhere to be written.
    return isMarkupInstanceStarted();
}

bool ZTPolylineTool::restartAt(ui::Point point) {
    if (startPolyline(point.x, point.y, false)) return true;
    ZTLogWarn("Unexpectedly unable to re-start polyline!");
    return false;
}

void ZTPolylineTool::continuePolyline(double x, double y) {
    const ui::Point p = normalized(x, y);
    // A point that is not finite (a picture without usable geometry) is never written: the stroke is out of the
    // square until a usable point comes, and resumes there.
    if (!isFinite(p)) {
        _outOfBounds = true;
        _lastPoint = p;
        return;
    }
    if (!isFinite(_lastPoint)) {
        // Nothing to clip against: the stroke resumes here when the point is inside.
        _lastPoint = p;
        // The stroke counts as back inside only if the restart succeeded.
        if (inUnitSquare(p.x, p.y)) _outOfBounds = !restartAt(p);
        return;
    }

    // Clipping works on a copy, so p keeps the pointer's true position for the next segment, while
    // _lastPoint is clipped in place to the entry point. From (0.5, 0.5) to (1.5, 0.5) the stroke
    // ends at (1, 0.5) and _lastPoint becomes (1.5, 0.5); a move to (0.5, 0.7) then enters at (1,
    // 0.6), where a new instance starts.
    ui::Point exit = p;
    switch (clipLine(_lastPoint, exit)) {
        case 0:
            // The segment misses the square entirely. _lastPoint may have been moved by the
            // clipping and is set again from p.
            _outOfBounds = true;
            _lastPoint = p;
            return;
        case 2:
            // Previous and new position both lie outside but the segment crosses the square: the
            // piece between entry and exit becomes an instance of its own.
            if (_outOfBounds) {
                restartAt(_lastPoint);
                _outOfBounds = false;
            }
            addPoint(exit);
            generateMarkup();
            updateMarkup(_markup);
            // The stroke has left the picture, so its instance ends here, with the exit point as
            // its last; coming back in starts another.
            finishMarkup(_markup);
            _outOfBounds = true;
            _lastPoint = p;
            return;
        default: {
            if (_outOfBounds) {
                restartAt(_lastPoint);
                _outOfBounds = false;
            } else {
                // Copied out under the lock, which is released before restartAt takes it again;
                // the shared pointer keeps the point alive when the list is cleared.
                std::shared_ptr<ZTPoint> last;
                {
                    std::lock_guard guard(_pointsLock);
                    if (_points.size() >= kMaximumInstancePoints) last = _points.back();
                }
                if (last) {
                    // A full instance is closed and the next begins at its last point, so the two
                    // pieces join without a gap.
                    finishMarkup(_markup);
                    if (!restartAt(last->point())) return;
                }
            }
            addPoint(p);
            generateMarkup();
            updateMarkup(_markup);
            _lastPoint = p;
            return;
        }
    }
}

// Writes the points as "x,y" pairs with four decimals, joined by semicolons: (0.25, 0.5) and (1,
// 0.5) give "0.2500,0.5000;1.0000,0.5000". draw reads the same form.
void ZTPolylineTool::generateMarkup() {
    _markup->removeAll();
    std::string text;
    {
        std::lock_guard guard(_pointsLock);
        // A pair in the unit square takes 14 characters with its separator, so the text seldom has
        // to grow.
        text.reserve(_points.size() * 14);
        char pair[80];
        for (std::size_t i = 0; i < _points.size(); ++i) {
            const ui::Point p = _points[i]->point();
            const int length = std::snprintf(pair, sizeof pair, "%s%.4f,%.4f", i == 0 ? "" : ";", p.x, p.y);
            if (length > 0) text.append(pair, static_cast<std::size_t>(length));
        }
    }
    _markup->setText("/", std::move(text));
}

// ---- clipping

int ZTPolylineTool::clipCode(double x, double y) {
    int code = 0;
    if (x < 0)
        code |= 1;
    else if (x > 1)
        code |= 2;
    if (y < 0)
        code |= 8;
    else if (y > 1)
        code |= 4;
    return code;
}

// Clips the segment to the unit square, moving the ends in place. Returns 0 if it misses the
// square, 1 if the second end was inside from the start, 2 if that end had to be cut. From (-0.5,
// 0.5) to (0.5, 1.75) the first end moves to (0, 1.125), now shares bit 4 with the second, and the
// result is 0.
int ZTPolylineTool::clipLine(ui::Point& point1, ui::Point& point2) {
    int code1 = clipCode(point1.x, point1.y);
    int code2 = clipCode(point2.x, point2.y);
    // Noted before the loop, since clipping the second end sets its code to 0 as well.
    const bool secondInside = code2 == 0;
    // Taken from the original ends; cutting keeps the line's direction, so they remain valid in
    // later rounds.
    const double dx = point2.x - point1.x;
    const double dy = point2.y - point1.y;
    for (int rounds = 0;;) {
        // A shared bit means both ends lie beyond the same side, so no part can be inside. Past
        // this test, equal codes can only both be 0.
        if (code1 & code2) return 0;
        if (code1 == code2) break;
        const int code = code1 != 0 ? code1 : code2;
        ui::Point crossing;
        // No division by zero here: the end being cut lies beyond this side and the other does
        // not, so the difference along that axis is not 0. The cut coordinate is set to exactly 0
        // or 1, free of rounding.
        if (code & 4)
            crossing = {point1.x + dx * (1 - point1.y) / dy, 1};
        else if (code & 8)
            crossing = {point1.x - dx * point1.y / dy, 0};
        else if (code & 2)
            crossing = {1, point1.y + dy * (1 - point1.x) / dx};
        else
            crossing = {0, point1.y - dy * point1.x / dx};
        if (code == code1) {
            point1 = crossing;
            code1 = clipCode(point1.x, point1.y);
        } else {
            point2 = crossing;
            code2 = clipCode(point2.x, point2.y);
        }
        // Bounds the loop at four cuts, whatever rounding does to the recomputed codes.
        if (++rounds == 4) return 2;
    }
    return secondInside ? 1 : 2;
}

// ---- drawing

void ZTPolylineTool::draw(ZTCollaborationLayer& layer, const ZTGuid&, const ZTGuid&, const ZTXmlElement::Ref& markup,
                          const ZTColor& defaultColor, ui::GraphicsContext& context) {
    const auto text = markup ? markup->getText() : std::nullopt;
    if (!text) return;
    auto polyline = ZTPolyline::create();
    polyline->setColor(defaultColor);
    auto& points = polyline->mutablePoints();
    std::string_view rest(*text);
    while (true) {
        const std::size_t end = rest.find(';');
        // When no semicolon is left, end is npos and substr takes the remainder. An empty text or
        // a trailing semicolon yields a part without a comma, and nothing is drawn.
        const std::string_view part = rest.substr(0, end);
        const std::size_t comma = part.find(',');
        // Exactly two pieces, or nothing of this instance is drawn.
        if (comma == std::string_view::npos || part.find(',', comma + 1) != std::string_view::npos) return;
        const double x = textDoubleValue(part.substr(0, comma));
        const double y = textDoubleValue(part.substr(comma + 1));
        points.push_back(ZTPoint::create(layer.normalizedToLocal({x, y})));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // Reached only after the whole text has been parsed, so a malformed pair late in it leaves no
    // partial stroke.
    renderPolyline(context, *polyline);
}

void ZTPolylineTool::renderPolyline(ui::GraphicsContext& context, const ZTPolyline& polyline) {
    const auto& points = polyline.points();
    // front() below needs at least one point.
    if (points.empty()) return;
    context.saveGState();
    context.setLineWidth(3);
    context.setStrokeColor(polyline.color().uiColor());
    context.setLineCap(ui::LineCap::Round);
    context.setLineJoin(ui::LineJoin::Round);
    context.beginPath();
    context.moveToPoint(points.front()->point());
    for (std::size_t i = 1; i < points.size(); ++i) context.addLineToPoint(points[i]->point());
    context.strokePath();
    context.restoreGState();
}

}  // namespace zentile
