#include "ui/PointerTouches.h"

#include <algorithm>
#include <cmath>

#include "base/Clock.h"
#include "ui/Touch.h"
#include "ui/TouchSimulator.h"
#include "ui/Window.h"

namespace ui {

PointerTouches::PointerTouches() = default;

PointerTouches::~PointerTouches() = default;

std::size_t PointerTouches::touchCount() const { return _simulator ? _simulator->activeTouchCount() : 0; }

TouchSimulator* PointerTouches::simulatorFor(const std::shared_ptr<Window>& window) {
    if (!window) return nullptr;
    if (_simulator && _simulator->activeTouchCount() > 0) return _window.lock() == window ? _simulator.get() : nullptr;
    _simulator = std::make_unique<TouchSimulator>(window);
    _window = window;
    return _simulator.get();
}

Point PointerTouches::local(Point point) const {
    auto window = _window.lock();
    return window ? window->layer()->convertPointFromSuperlayer(point) : point;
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
        _mouse = simulator->touchDown(point, clicks);
        return;
    }
    // The second finger goes to the side that has room for it.
    const Rect bounds = window->bounds();
    const double dx = point.x - kSecondFingerOffset >= bounds.minX() ? -kSecondFingerOffset : kSecondFingerOffset;
    const Point second{point.x + dx, point.y};
    _mirrors = !(modifiers & ModifierShift);
    _pivot = {(point.x + second.x) / 2, (point.y + second.y) / 2};
    _offset = {dx, 0};
    auto touches = simulator->touchesDown({point, second}, clicks);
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
    const Point second = _mirrors ? Point{2 * _pivot.x - point.x, 2 * _pivot.y - point.y}
                                  : Point{point.x + _offset.x, point.y + _offset.y};
    _simulator->touchesMove({{_mouse, point}, {_second, second}});
}

void PointerTouches::mouseUp(Point point) {
    if (!_mouse || !_simulator) return;
    if (_mouse->locationInView(nullptr) != local(point)) mouseMoved(point);
    TouchSet up{_mouse};
    if (_second) up.push_back(_second);
    _mouse.reset();
    _second.reset();
    _simulator->touchesUp(up);
    endIfDone();
}

void PointerTouches::wheel(const std::shared_ptr<Window>& window, Point point, double steps, unsigned modifiers) {
    if (!(std::isfinite(steps) && steps != 0) || !window) return;
    if (_simulator && _simulator->activeTouchCount() > 0) return;  // not in the middle of another gesture
    if (!(modifiers & ModifierControl)) {
        const Point inWindow = window->layer()->convertPointFromSuperlayer(point);
        for (auto view = window->hitTest(inWindow, nullptr); view; view = view->superview())
            if (view->scrollWheel(steps)) break;
        return;
    }
    auto* simulator = simulatorFor(window);
    if (!simulator) return;
    point = local(point);
    // Closing starts wider, so that the fingers never cross.
    const double spread = kWheelSpreadStep * std::clamp(steps, -10.0, 10.0);
    const double half = kWheelFingerSpread / 2 + (spread < 0 ? -spread / 2 : 0);
    auto touches = simulator->touchesDown({{point.x - half, point.y}, {point.x + half, point.y}});
    // Two moves, so that a recogniser sees a change and then its continuation.
    for (double t : {0.5, 1.0}) {
        const double d = half + spread / 2 * t;
        simulator->touchesMove({{touches[0], {point.x - d, point.y}}, {touches[1], {point.x + d, point.y}}});
    }
    simulator->touchesUp(touches);
    endIfDone();
}

// ---- touch screen

void PointerTouches::fingerDown(const std::shared_ptr<Window>& window, std::int64_t finger, Point point) {
    if (_fingers.count(finger)) return;
    auto* simulator = simulatorFor(window);
    if (!simulator) return;
    point = local(point);
    int taps = 1;
    const double now = base::monotonicNow();
    if (_lastLift.window.lock() == window && now - _lastLift.time <= kFingerTapInterval &&
        std::hypot(point.x - _lastLift.point.x, point.y - _lastLift.point.y) <= kFingerTapDistance)
        taps = _lastLift.tapCount + 1;
    _fingers[finger] = simulator->touchDown(point, taps);
}

void PointerTouches::fingerMoved(std::int64_t finger, Point point) {
    auto found = _fingers.find(finger);
    if (found == _fingers.end() || !_simulator) return;
    _simulator->touchMove(found->second, local(point));
}

void PointerTouches::fingerUp(std::int64_t finger, Point point) {
    auto found = _fingers.find(finger);
    if (found == _fingers.end() || !_simulator) return;
    auto touch = found->second;
    _fingers.erase(found);
    point = local(point);
    if (touch->locationInView(nullptr) != point) _simulator->touchMove(touch, point);
    _lastLift = {_window, point, base::monotonicNow(), touch->tapCount()};
    _simulator->touchUp(touch);
    endIfDone();
}

void PointerTouches::cancel() {
    if (_simulator) _simulator->cancelAll();
    _mouse.reset();
    _second.reset();
    _fingers.clear();
    endIfDone();
}

}  // namespace ui
