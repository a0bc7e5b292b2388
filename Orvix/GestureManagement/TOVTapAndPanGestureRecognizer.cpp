/*
 * Recognises a drag that follows a set number of taps, relying on the tap count each touch
 * carries. touchesBegan decides whether to wait, begin or cancel, and sets _tapsComplete when it
 * begins; the move and end handlers depend on that flag until reset clears it.
 */
#include "Orvix/GestureManagement/TOVTapAndPanGestureRecognizer.h"

#include "platform/ui/Touch.h"

namespace orvix {

using State = ui::GestureRecognizerState;

std::shared_ptr<TOVTapAndPanGestureRecognizer> TOVTapAndPanGestureRecognizer::create(
    std::weak_ptr<base::Object> target, base::Selector action) {
    auto recognizer = std::shared_ptr<TOVTapAndPanGestureRecognizer>(new TOVTapAndPanGestureRecognizer());
    recognizer->initWithTarget(std::move(target), std::move(action));
    return recognizer;
}

void TOVTapAndPanGestureRecognizer::touchesBegan(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.size() < _minimumNumberOfTouches || touches.size() > _maximumNumberOfTouches) {
        setState(State::Cancelled);
        return;
    }
    // The dragging touch counts as a tap itself, hence the extra one: with _numRequiredTaps = 1,
    // wanted is 2, so a count of 1 waits, 2 begins and 3 cancels.
    const int wanted = static_cast<int>(_numRequiredTaps) + 1;
    for (const auto& touch : touches) {
        if (touch->tapCount() > wanted) {
            setState(State::Cancelled);
            return;
        }
        if (touch->tapCount() < wanted) return;
    }
    setState(State::Began);
    _tapsComplete = true;
}

void TOVTapAndPanGestureRecognizer::touchesMoved(const ui::TouchSet&, const ui::Event&) {
    const std::size_t n = numberOfTouches();
    // A move before the taps are complete cancels the attempt, as does a finger count that has
    // left the allowed range.
    if (n >= _minimumNumberOfTouches && n <= _maximumNumberOfTouches && _tapsComplete)
        setState(State::Changed);
    else
        setState(State::Cancelled);
}

void TOVTapAndPanGestureRecognizer::touchesEnded(const ui::TouchSet&, const ui::Event&) {
    // A lift during the leading taps leaves the state alone, so the next touch can still be
    // judged.
    if (_tapsComplete) setState(State::Ended);
}

void TOVTapAndPanGestureRecognizer::touchesCancelled(const ui::TouchSet&, const ui::Event&) {
    setState(State::Cancelled);
}

void TOVTapAndPanGestureRecognizer::reset() {
    _tapsComplete = false;
    GestureRecognizer::reset();
}

}  // namespace orvix
