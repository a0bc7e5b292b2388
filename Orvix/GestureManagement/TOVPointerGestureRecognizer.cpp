/*
 * Follows one touch from landing to lift and reports it as a continuous gesture. touchesBegan
 * picks the touch, the move and end handlers look for it in the sets they receive, and reset drops
 * it so that the next sequence can pick another. The inherited state and _touch together decide
 * what an event means.
 */
#include "Orvix/GestureManagement/TOVPointerGestureRecognizer.h"

#include <algorithm>

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace orvix {

using State = ui::GestureRecognizerState;

namespace {

bool includes(const ui::TouchSet& touches, const std::shared_ptr<ui::Touch>& touch) {
    return touch && std::find(touches.begin(), touches.end(), touch) != touches.end();
}

}  // namespace

std::shared_ptr<TOVPointerGestureRecognizer> TOVPointerGestureRecognizer::create(std::weak_ptr<base::Object> target,
                                                                                 base::Selector action) {
    auto recognizer = std::shared_ptr<TOVPointerGestureRecognizer>(new TOVPointerGestureRecognizer());
    recognizer->initWithTarget(std::move(target), std::move(action));
    return recognizer;
}

ui::Point TOVPointerGestureRecognizer::location() const {
    if (!_touch) return {-1, -1};
    auto v = view();
    return _touch->locationInView(v.get());
}

void TOVPointerGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    GestureRecognizer::touchesBegan(touches, event);
    if (state() == State::Possible) {
        // allTouches covers the whole event, not just the new touches, so two fingers landing
        // together leave the state Possible with nothing followed.
        if (!_touch && event.allTouches().size() == 1) {
            _touch = touches.front();
            setState(State::Began);
        }
        return;
    }
    // Reached once the state has left Possible: a further finger ends the gesture although the
    // followed touch may still be down.
    setState(State::Ended);
}

void TOVPointerGestureRecognizer::touchesMoved(const ui::TouchSet& touches, const ui::Event& event) {
    GestureRecognizer::touchesMoved(touches, event);
    if ((state() == State::Began || state() == State::Changed) && includes(touches, _touch))
        setState(State::Changed);
}

void TOVPointerGestureRecognizer::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    GestureRecognizer::touchesEnded(touches, event);
    // A lift while nothing is being followed fails the attempt. During a gesture, the lift of a
    // finger other than the followed one changes nothing.
    if (state() != State::Began && state() != State::Changed)
        setState(State::Failed);
    else if (includes(touches, _touch))
        setState(State::Ended);
}

void TOVPointerGestureRecognizer::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    GestureRecognizer::touchesCancelled(touches, event);
    setState(State::Cancelled);
}

void TOVPointerGestureRecognizer::reset() {
    GestureRecognizer::reset();
    _touch.reset();
}

}  // namespace orvix
