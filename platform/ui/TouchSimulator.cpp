/*
 * Turns scripted finger and keyboard steps into the events and key calls a window would get. A
 * down, move or lift takes one timestamp, marks the held touches stationary, sets the phases of
 * the touches it names, and lets send() pack the delivered ones into a single event. The list of
 * active touches is the shared state: a down adds to it, moves and lifts affect only touches still
 * in it, and ended or cancelled ones leave it after their event has gone out.
 */
#include "platform/ui/TouchSimulator.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

TouchSimulator::TouchSimulator(std::shared_ptr<View> root) : _root(std::move(root)) {}

TouchSimulator::Active* TouchSimulator::find(const std::shared_ptr<Touch>& touch) {
    for (auto& a : _active)
        if (a.touch == touch) return &a;
    return nullptr;
}

std::shared_ptr<Touch> TouchSimulator::touchDown(Point point, int tapCount) {
    auto touches = touchesDown({point}, tapCount);
    return touches.empty() ? nullptr : touches.front();
}

TouchSet TouchSimulator::touchesDown(const std::vector<Point>& points, int tapCount) {
    _timestamp = base::monotonicNow();
    for (auto& a : _active) a.touch->setPhase(TouchPhase::Stationary);
    TouchSet made;
    for (Point p : points) {
        auto touch = Touch::create(_root, p, _timestamp);
        touch->setPhase(TouchPhase::Began);
        if (tapCount > 1) touch->setTapCount(tapCount);
        auto hit = _root->hitTest(p, nullptr);
        bool delivered = hit != nullptr;
        // With multiple touch off, a new touch is dropped while a delivered one still holds the
        // view. Points of one call are checked in turn, so if two of them hit the same such view,
        // the first is already listed and the second is dropped.
        if (hit && !hit->isMultipleTouchEnabled()) {
            bool busy = std::any_of(_active.begin(), _active.end(),
                                    [&](const Active& a) { return a.delivered && a.touch->view() == hit; });
            if (busy) delivered = false;
        }
        if (delivered) touch->setView(hit);
        // Dropped touches are listed too: they count as down and can be moved and lifted, but
        // send() skips them.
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
        // A touch that has already ended is no longer listed, so lifting it again leaves its phase
        // alone.
        if (find(touch)) {
            touch->setTimestamp(_timestamp);
            touch->setPhase(TouchPhase::Ended);
        }
    }
    send();
    // Only after the event has gone out; removed earlier, the ended touches would be missing from
    // it.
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
    auto touch = touchDown(point, tapCount);
    touchUp(touch);
}

void TouchSimulator::drag(Point from, Point to, int moves) {
    auto touch = touchDown(from);
    for (int i = 1; i <= moves; ++i) {
        // From x = 0 to x = 100 in 4 moves, the stops are 25, 50, 75 and 100, so the last move
        // lands on the end point. With 0 moves the loop is skipped and nothing is divided.
        double t = static_cast<double>(i) / moves;
        touchMove(touch, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    touchUp(touch);
}

void TouchSimulator::tapView(const std::shared_ptr<View>& view) {
    if (!view || !view->isDescendantOfView(_root.get())) return;
    Rect b = view->bounds();
    tap(view->convertPointToView(b.center(), _root.get()));
}

void TouchSimulator::dragView(const std::shared_ptr<View>& view, Point offset, int moves) {
    if (!view || !view->isDescendantOfView(_root.get())) return;
    Point from = view->convertPointToView(view->bounds().center(), _root.get());
    drag(from, {from.x + offset.x, from.y + offset.y}, moves);
}

KeyInput* TouchSimulator::keyInput() const {
    auto window = _root->window();
    return window ? window->keyInput() : nullptr;
}

bool TouchSimulator::typeText(std::string_view text) {
    auto* input = keyInput();
    if (!input) return false;
    // One keystroke at a time, as a keyboard sends them (a character is one UTF-8 sequence).
    std::size_t i = 0;
    while (i < text.size()) {
        // Continuation bytes look like 10xxxxxx, so n grows up to the next lead byte: the two
        // bytes C3 A9 give n = 2 and go in as one insertText call.
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        input = keyInput();  // the first responder may change with each key
        if (!input) return false;
        input->insertText(text.substr(i, n));
        i += n;
    }
    return true;
}

bool TouchSimulator::deleteBackward(int count) {
    for (int i = 0; i < count; ++i) {
        auto* input = keyInput();
        if (!input) return false;
        input->deleteBackward();
    }
    return true;
}

void TouchSimulator::send() {
    TouchSet delivered;
    for (const auto& a : _active)
        if (a.delivered) delivered.push_back(a.touch);
    // When only dropped touches are down, no event is sent.
    if (delivered.empty()) return;
    auto event = Event::create(std::move(delivered), _timestamp);
    Application::sharedApplication()->sendEvent(*event);
}

void TouchSimulator::finish() {
    std::erase_if(_active, [](const Active& a) {
        return a.touch->phase() == TouchPhase::Ended || a.touch->phase() == TouchPhase::Cancelled;
    });
}

}  // namespace ui
