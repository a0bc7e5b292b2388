/*
 * Follows the centroid of the touches from a start point and decides during movement whether it
 * has gone far and straight enough. touchesBegan sets the clock and the start point, touchesMoved
 * tests time and distance, and reset clears both for the next attempt.
 */
#include "platform/ui/SwipeGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

namespace ui {

using State = GestureRecognizerState;

std::shared_ptr<SwipeGestureRecognizer> SwipeGestureRecognizer::create(std::weak_ptr<base::Object> target,
                                                                       base::Selector action) {
    auto recognizer = std::shared_ptr<SwipeGestureRecognizer>(new SwipeGestureRecognizer());
    recognizer->initWithTarget(std::move(target), std::move(action));
    return recognizer;
}

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event& event) {
    if (numberOfTouches() > _numberOfTouchesRequired) {
        setState(State::Failed);
        return;
    }
    if (!_started && numberOfTouches() == 1) _startTime = event.timestamp();
    if (numberOfTouches() == _numberOfTouchesRequired) {
        // Taken only when the required count is down, since each added finger shifts the centroid
        // and would look like movement.
        _start = locationInView(nullptr);
        _started = true;
    }
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet&, const Event& event) {
    if (event.timestamp() - _startTime > kMaximumDuration) {
        setState(State::Failed);
        return;
    }
    // Until the start point exists there is nothing to measure from, though the time limit above
    // already applies.
    if (!_started) return;
    const Point now = locationInView(nullptr);
    const double dx = now.x - _start.x, dy = now.y - _start.y;
    struct Way {
        unsigned bit;
        double along, across;
    };
    const Way ways[] = {{SwipeGestureRecognizerDirectionRight, dx, dy},
                        {SwipeGestureRecognizerDirectionLeft, -dx, dy},
                        {SwipeGestureRecognizerDirectionUp, -dy, dx},
                        {SwipeGestureRecognizerDirectionDown, dy, dx}};
    // With right allowed, dx = 60 and dy = 20 pass, as 20 <= 30; dy = 40 does not, but the gesture
    // stays open and later moves are tested again.
    for (const auto& way : ways)
        if ((_direction & way.bit) && way.along >= kMinimumDistance && std::fabs(way.across) <= way.along / 2) {
            setState(State::Recognized);
            return;
        }
}

// Recognition happens only in touchesMoved, so a lift has no distance left to check.
void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event&) { setState(State::Failed); }

void SwipeGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) { setState(State::Failed); }

void SwipeGestureRecognizer::reset() {
    _started = false;
    _startTime = 0;
    GestureRecognizer::reset();
}

}  // namespace ui
