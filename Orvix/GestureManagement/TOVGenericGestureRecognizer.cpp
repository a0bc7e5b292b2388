/*
 * Recognises a set number of fingers landing within a short window and then tracks them as a
 * continuous gesture. The first touch stores its time and starts a timer; reaching the maximum
 * finger count stops the timer and begins the gesture, while too many fingers, too few or too much
 * time fail it. Moves and lifts then drive the changed and ended states. reset clears the time and
 * timer so that the next attempt starts fresh.
 */
#include "Orvix/GestureManagement/TOVGenericGestureRecognizer.h"

#include "platform/base/Clock.h"
#include "platform/base/Timer.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"

namespace orvix {

using State = ui::GestureRecognizerState;

namespace {

// Counts the fingers still on the screen: the event also lists touches that have just ended or
// been cancelled, and these must not count.
std::size_t touchesDown(const ui::Event& event) {
    std::size_t n = 0;
    for (const auto& touch : event.allTouches())
        if (touch->phase() != ui::TouchPhase::Ended && touch->phase() != ui::TouchPhase::Cancelled) ++n;
    return n;
}

}  // namespace

std::shared_ptr<TOVGenericGestureRecognizer> TOVGenericGestureRecognizer::create(std::weak_ptr<base::Object> target,
                                                                                 base::Selector action) {
    auto recognizer = std::shared_ptr<TOVGenericGestureRecognizer>(new TOVGenericGestureRecognizer());
    recognizer->initWithTarget(std::move(target), std::move(action));
    return recognizer;
}

TOVGenericGestureRecognizer::~TOVGenericGestureRecognizer() { stopTimer(); }

// False before the first touch. The comparison is strict, so a finger landing exactly at the limit
// is still in time.
bool TOVGenericGestureRecognizer::windowHasPassed() const {
    return _firstTouch && base::monotonicNow() - *_firstTouch > _maximumTimeIntervalForTouches;
}

void TOVGenericGestureRecognizer::stopTimer() {
    if (_timeoutTimer) _timeoutTimer->invalidate();
    _timeoutTimer.reset();
}

void TOVGenericGestureRecognizer::timedOut() {
    _timeoutTimer.reset();
    // The timer may fire after the attempt has already been decided, and only an undecided one may
    // be failed.
    if (state() == State::Possible) setState(State::Failed);
}

void TOVGenericGestureRecognizer::touchesBegan(const ui::TouchSet&, const ui::Event& event) {
    if (state() != State::Possible) return;
    // Checked here as well as by the timer, because a run loop timer can fire late and a touch may
    // arrive before it.
    if (windowHasPassed()) {
        setState(State::Failed);
        return;
    }
    if (!_firstTouch) {
        _firstTouch = base::monotonicNow();
        // The weak pointer keeps the timer's callback from holding the recogniser alive.
        std::weak_ptr<TOVGenericGestureRecognizer> weak =
            std::static_pointer_cast<TOVGenericGestureRecognizer>(shared_from_this());
        _timeoutTimer = base::Timer::scheduledTimer(_maximumTimeIntervalForTouches, false, [weak](base::Timer&) {
            if (auto self = weak.lock()) self->timedOut();
        });
    }
    const std::size_t n = touchesDown(event);
    // Too few fingers is not a failure yet; the attempt stays possible until the window passes.
    // With a minimum of 1 and a maximum of 2, one finger gets past this line but still waits for
    // the second.
    if (n < _minimumNumberOfTouches) return;
    if (n > _maximumNumberOfTouches) {
        setState(State::Failed);
        return;
    }
    if (n == _maximumNumberOfTouches) {
        stopTimer();
        setState(State::Began);
    }
}

void TOVGenericGestureRecognizer::touchesMoved(const ui::TouchSet&, const ui::Event&) {
    if (state() == State::Possible) {
        if (windowHasPassed()) setState(State::Failed);
        return;
    }
    setState(State::Changed);
}

void TOVGenericGestureRecognizer::touchesEnded(const ui::TouchSet&, const ui::Event& event) {
    const std::size_t remaining = touchesDown(event);
    if (state() == State::Possible) {
        if (remaining < _minimumNumberOfTouches || windowHasPassed()) setState(State::Failed);
        return;
    }
    // With a minimum of 1 and a maximum of 2, lifting one finger lets the gesture go on; with both
    // at 2 it ends.
    if (remaining < _minimumNumberOfTouches) setState(State::Ended);
}

void TOVGenericGestureRecognizer::touchesCancelled(const ui::TouchSet&, const ui::Event&) {
    setState(State::Cancelled);
}

void TOVGenericGestureRecognizer::reset() {
    // A time left over from the last attempt would make windowHasPassed fail the next one at its
    // first touch.
    _firstTouch.reset();
    stopTimer();
    GestureRecognizer::reset();
}

}  // namespace orvix
