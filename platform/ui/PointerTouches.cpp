/*
 * Plays mouse, wheel and touch-screen input into a window as simulated touches. A press gets the
 * gesture's simulator from simulatorFor, which also fixes the window that local() converts screen
 * points into, so it has to run before any such conversion. Moves and lifts then go to that same
 * simulator, and a lift finishes with endIfDone, which lets simulator and window go once no finger
 * is down. Mouse and fingers share the one simulator, so a finger can join a mouse gesture in the
 * same window.
 */
#include "platform/ui/PointerTouches.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

namespace ui {

PointerTouches::PointerTouches() = default;

// Defined here rather than in the header because deleting the unique_ptr needs TouchSimulator's
// full type, which the header only declares.
PointerTouches::~PointerTouches() = default;

std::size_t PointerTouches::touchCount() const { return _simulator ? _simulator->activeTouchCount() : 0; }

TouchSimulator* PointerTouches::simulatorFor(const std::shared_ptr<Window>& window) {
    if (!window) return nullptr;
    // While fingers are down the simulator must stay the same one, as it holds their touches;
    // another window gets nullptr and its press is dropped.
    if (_simulator && _simulator->activeTouchCount() > 0) return _window.lock() == window ? _simulator.get() : nullptr;
    _simulator = std::make_unique<TouchSimulator>(window);
    _window = window;
    return _simulator.get();
}

Point PointerTouches::local(Point point) const {
    auto window = _window.lock();
    // With the gesture's window gone the point passes through unconverted.
    return window ? window->layer()->convertPointFromSuperlayer(point) : point;
}

Point PointerTouches::spreadAround(const std::shared_ptr<Window>& window, Point point, double wanted,
                                   bool eitherWay) const {
    // Stays the view actually hit when neither it nor a superview takes several touches.
    auto view = window->hitTest(point, nullptr);
    // The pane, not a label or marker drawn over it: the nearest view that takes several touches.
    for (auto up = view; up; up = up->superview())
        if (up->isMultipleTouchEnabled()) {
            view = up;
            break;
        }
    if (!view) return {wanted, 0};
    const Rect area = view->convertRectToView(view->bounds(), window.get());
    // Half a point short of the edges: a view's right edge is already its neighbour's.
    const double across = std::min(point.x - area.minX(), area.maxX() - point.x) - 0.5;
    const double down = std::min(point.y - area.minY(), area.maxY() - point.y) - 0.5;
    // Side by side when there is room, else one above the other where that has more.
    if (!eitherWay || across >= wanted || across >= down) return {std::clamp(across, 0.0, wanted), 0};
    // The lower clamp turns negative room into 0, which puts both fingers on the same point. With
    // 50 wanted and the pointer 30 points from the pane's left edge, the side-by-side offset is
    // 29.5, so the fingers land 0.5 and 59.5 points into the pane.
    return {0, std::clamp(down, 0.0, wanted)};
}

void PointerTouches::endIfDone() {
    if (_simulator && _simulator->activeTouchCount() == 0) {
        // Holding no window between gestures.
        _simulator.reset();
        _window.reset();
    }
}

// ---- mouse

void PointerTouches::mouseDown(const std::shared_ptr<Window>& window, Point point, unsigned modifiers, int clicks) {
    if (_mouse) return;
    auto* simulator = simulatorFor(window);
    if (!simulator) return;
    point = local(point);
    if (!(modifiers & ModifierControl)) {
        // mouseUp adds the offset for a single finger too, so one left from an earlier two-finger
        // press has to be cleared.
        _offset = {0, 0};
        _mouse = simulator->touchDown(point, clicks);
        return;
    }
    // Always side by side: a drag to the right spreads them by twice its length, wherever it starts.
    _offset = spreadAround(window, point, kSecondFingerOffset / 2, false);
    _mirrors = !(modifiers & ModifierShift);
    _pivot = point;
    auto touches = simulator->touchesDown({{point.x + _offset.x, point.y + _offset.y},
                                           {point.x - _offset.x, point.y - _offset.y}},
                                          clicks);
    // The order follows the points passed above: _mouse is the right finger, _second the left.
    _mouse = touches.at(0);
    _second = touches.at(1);
}

void PointerTouches::mouseMoved(Point point) {
    if (!_mouse || !_simulator) return;
    point = local(point);
    if (!_second) {
        _simulator->touchMove(_mouse, point);
        return;
    }
    const Point first{point.x + _offset.x, point.y + _offset.y};
    // Pressed at x = 100 with an offset of 50, the fingers start at 150 and 50. A move to 120 puts
    // the first at 170 and the mirrored one at 200 - 170 = 30, so the gap grows from 100 to 140;
    // without mirroring they would be at 170 and 70.
    const Point second = _mirrors ? Point{2 * _pivot.x - first.x, 2 * _pivot.y - first.y}
                                  : Point{point.x - _offset.x, point.y - _offset.y};
    _simulator->touchesMove({{_mouse, first}, {_second, second}});
}

void PointerTouches::mouseUp(Point point) {
    if (!_mouse || !_simulator) return;
    const Point at = local(point);
    // The lift carries no position of its own, so a release away from the last position is sent as
    // a move first.
    if (_mouse->locationInView(nullptr) != Point{at.x + _offset.x, at.y + _offset.y}) mouseMoved(point);
    TouchSet up{_mouse};
    if (_second) up.push_back(_second);
    // Cleared before the lift is delivered, so a call back into mouseUp or mouseMoved during it
    // returns at once; the set keeps the touches alive until then.
    _mouse.reset();
    _second.reset();
    _simulator->touchesUp(up);
    endIfDone();
}

void PointerTouches::wheel(const std::shared_ptr<Window>& window, Point point, double steps, unsigned modifiers) {
    // Zero, NaN and infinite steps are dropped before they can reach _zoomSteps.
    if (!(std::isfinite(steps) && steps != 0) || !window) return;
    if (_simulator && _simulator->activeTouchCount() > 0) return;  // not in the middle of another gesture
    Application::sharedApplication()->sendEvent(*Event::createScroll(base::monotonicNow()));
    if (!(modifiers & ModifierControl)) {
        _zoomSteps = 0;
        // Converted through the window passed in, not local(): no gesture is under way, so _window
        // may be empty.
        const Point inWindow = window->layer()->convertPointFromSuperlayer(point);
        for (auto view = window->hitTest(inWindow, nullptr); view; view = view->superview())
            if (view->scrollWheel(steps)) break;
        return;
    }
    // A turn the other way starts afresh.
    if ((_zoomSteps < 0) != (steps < 0)) _zoomSteps = 0;
    _zoomSteps += steps;
    // Tenths add up to a whole despite their rounding.
    const double whole = std::trunc(_zoomSteps + std::copysign(1e-9, _zoomSteps));
    if (whole == 0) return;
    _zoomSteps -= whole;
    auto* simulator = simulatorFor(window);
    if (!simulator) return;
    pinch(*simulator, window, local(point), whole);
    endIfDone();
}

void PointerTouches::pinch(TouchSimulator& simulator, const std::shared_ptr<Window>& window, Point point,
                           double steps) {
    // Closing starts wider, so that the fingers never cross; both start inside the view under the pointer.
    const double spread = kWheelSpreadStep * std::clamp(steps, -10.0, 10.0);
    // One step up starts with each finger 30 points from the pointer and ends at 36, a gap of 60
    // to 72. One step down starts at 36 and ends at 30, so where there is room the two scales
    // cancel out. Turns beyond ten steps pinch as ten.
    const Point offset = spreadAround(window, point, kWheelFingerSpread / 2 + (spread < 0 ? -spread / 2 : 0), true);
    const double half = std::hypot(offset.x, offset.y);
    // With no room at all half is 0, and dividing by it would give NaN coordinates.
    const Point axis = half > 0 ? Point{offset.x / half, offset.y / half} : Point{1, 0};
    const double end = std::max(0.0, half + spread / 2);
    auto at = [&](double d, double sign) { return Point{point.x + sign * d * axis.x, point.y + sign * d * axis.y}; };
    auto touches = simulator.touchesDown({at(half, -1), at(half, 1)});
    // Two moves, so that a recogniser sees a change and then its continuation.
    for (double t : {0.5, 1.0}) {
        const double d = half + (end - half) * t;
        simulator.touchesMove({{touches[0], at(d, -1)}, {touches[1], at(d, 1)}});
    }
    simulator.touchesUp(touches);
}

// ---- touch screen

void PointerTouches::fingerDown(const std::shared_ptr<Window>& window, std::int64_t finger, Point point) {
    // A second down for a finger already held is ignored, since overwriting its entry would lose a
    // touch that still has to be lifted.
    if (_fingers.count(finger)) return;
    auto* simulator = simulatorFor(window);
    if (!simulator) return;
    point = local(point);
    int taps = 1;
    const double now = base::monotonicNow();
    // An empty Lift holds no window and so never matches. A finger 0.3 seconds after a single
    // tap's lift and 12 points away gets tap count 2.
    if (_lastLift.window.lock() == window && now - _lastLift.time <= kFingerTapInterval &&
        std::hypot(point.x - _lastLift.point.x, point.y - _lastLift.point.y) <= kFingerTapDistance)
        taps = _lastLift.tapCount + 1;
    _fingers[finger] = {simulator->touchDown(point, taps), point, now};
}

void PointerTouches::fingerMoved(std::int64_t finger, Point point) {
    auto found = _fingers.find(finger);
    if (found == _fingers.end() || !_simulator) return;
    _simulator->touchMove(found->second.touch, local(point));
}

void PointerTouches::fingerUp(std::int64_t finger, Point point) {
    auto found = _fingers.find(finger);
    if (found == _fingers.end() || !_simulator) return;
    // Copied because erasing the entry would leave a reference dangling, and the touch is still
    // needed for the lift.
    const Finger lifted = found->second;
    const auto& touch = lifted.touch;
    _fingers.erase(found);
    point = local(point);
    if (touch->locationInView(nullptr) != point) _simulator->touchMove(touch, point);
    const double now = base::monotonicNow();
    // Only the down and lift points are compared, so a quick wander out and back still counts as a
    // tap.
    const bool tapped = now - lifted.downTime <= kFingerTapInterval &&
                        std::hypot(point.x - lifted.down.x, point.y - lifted.down.y) <= kFingerTapDistance;
    // Recorded before endIfDone, which clears _window.
    _lastLift = tapped ? Lift{_window, point, now, touch->tapCount()} : Lift{};
    _simulator->touchUp(touch);
    endIfDone();
}

void PointerTouches::cancel() {
    // The touches are cancelled before the references are dropped. _lastLift stays, so a tap
    // sequence can go on across a cancel.
    if (_simulator) _simulator->cancelAll();
    _mouse.reset();
    _second.reset();
    _fingers.clear();
    endIfDone();
}

}  // namespace ui
