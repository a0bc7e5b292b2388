#include "ui/TouchSimulator.h"

#include <algorithm>

#include "base/Clock.h"
#include "ui/Event.h"
#include "ui/Touch.h"
#include "ui/View.h"

namespace ui {

TouchSimulator::TouchSimulator(std::shared_ptr<View> root) : _root(std::move(root)) {}

TouchSimulator::Active* TouchSimulator::find(const std::shared_ptr<Touch>& touch) {
    for (auto& a : _active)
        if (a.touch == touch) return &a;
    return nullptr;
}

std::shared_ptr<Touch> TouchSimulator::touchDown(Point point) {
    auto touches = touchesDown({point});
    return touches.empty() ? nullptr : touches.front();
}

TouchSet TouchSimulator::touchesDown(const std::vector<Point>& points) {
    _timestamp = base::monotonicNow();
    for (auto& a : _active) a.touch->setPhase(TouchPhase::Stationary);
    TouchSet made;
    for (Point p : points) {
        auto touch = Touch::create(_root, p, _timestamp);
        touch->setPhase(TouchPhase::Began);
        auto hit = _root->hitTest(p, nullptr);
        bool delivered = hit != nullptr;
        if (hit && !hit->isMultipleTouchEnabled()) {
            bool busy = std::any_of(_active.begin(), _active.end(),
                                    [&](const Active& a) { return a.delivered && a.touch->view() == hit; });
            if (busy) delivered = false;
        }
        if (delivered) touch->setView(hit);
        _active.push_back({touch, delivered});
        made.push_back(touch);
    }
    send();
    return made;
}

void TouchSimulator::touchMove(const std::shared_ptr<Touch>& touch, Point point) { touchesMove({{touch, point}}); }

void TouchSimulator::touchesMove(const std::vector<std::pair<std::shared_ptr<Touch>, Point>>& moves) {
    _timestamp = base::monotonicNow();
    for (auto& a : _active) a.touch->setPhase(TouchPhase::Stationary);
    for (const auto& [touch, point] : moves) {
        if (find(touch)) {
            touch->moveTo(point, _timestamp);
            touch->setPhase(TouchPhase::Moved);
        }
    }
    send();
}

void TouchSimulator::touchUp(const std::shared_ptr<Touch>& touch) { touchesUp({touch}); }

void TouchSimulator::touchesUp(const TouchSet& touches) {
    _timestamp = base::monotonicNow();
    for (auto& a : _active) a.touch->setPhase(TouchPhase::Stationary);
    for (const auto& touch : touches) {
        if (find(touch)) {
            touch->setTimestamp(_timestamp);
            touch->setPhase(TouchPhase::Ended);
        }
    }
    send();
    finish();
}

void TouchSimulator::cancelAll() {
    if (_active.empty()) return;
    _timestamp = base::monotonicNow();
    for (auto& a : _active) {
        a.touch->setTimestamp(_timestamp);
        a.touch->setPhase(TouchPhase::Cancelled);
    }
    send();
    finish();
}

void TouchSimulator::tap(Point point, int tapCount) {
    auto touch = touchDown(point);
    touch->setTapCount(tapCount);
    touchUp(touch);
}

void TouchSimulator::drag(Point from, Point to, int moves) {
    auto touch = touchDown(from);
    for (int i = 1; i <= moves; ++i) {
        double t = static_cast<double>(i) / moves;
        touchMove(touch, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    touchUp(touch);
}

void TouchSimulator::send() {
    TouchSet delivered;
    for (const auto& a : _active)
        if (a.delivered) delivered.push_back(a.touch);
    if (delivered.empty()) return;
    auto event = Event::create(std::move(delivered), _timestamp);
    sendTouchEvent(*event);
}

void TouchSimulator::finish() {
    std::erase_if(_active, [](const Active& a) {
        return a.touch->phase() == TouchPhase::Ended || a.touch->phase() == TouchPhase::Cancelled;
    });
}

}  // namespace ui
