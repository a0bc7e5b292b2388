/*
 * Measures a pinch as the distance between the first two touches divided by the distance at its
 * start. The second finger's landing records the starting distance, moves update the scale and
 * then the state, and reset clears both values for the next gesture.
 */
#include "platform/ui/PinchGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Touch.h"

namespace ui {

using State = GestureRecognizerState;

std::shared_ptr<PinchGestureRecognizer> PinchGestureRecognizer::create(std::weak_ptr<base::Object> target,
                                                                       base::Selector action) {
    auto recognizer = std::shared_ptr<PinchGestureRecognizer>(new PinchGestureRecognizer());
    recognizer->initWithTarget(std::move(target), std::move(action));
    return recognizer;
}

double PinchGestureRecognizer::separation() const {
    const Point a = locationOfTouch(0, nullptr), b = locationOfTouch(1, nullptr);
    return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double scale) {
    // The start moves so that the scale now reads as given.
    if (scale > 0 && numberOfTouches() >= 2) _initialSeparation = separation() / scale;
    _scale = scale;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event&) {
    if (numberOfTouches() == 2 && state() == State::Possible) {
        _initialSeparation = separation();
        _scale = 1;
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    // A starting distance of zero means none was recorded or the fingers coincided; dividing by it
    // would give no usable scale.
    if (numberOfTouches() < 2 || _initialSeparation <= 0) return;
    const double now = separation();
    // Stored before the state changes, so the scale is current when the state moves to began or
    // changed.
    _scale = now / _initialSeparation;
    if (state() == State::Possible) {
        // The absolute difference lets the gesture begin by closing the fingers as well as by
        // spreading them.
        if (std::fabs(now - _initialSeparation) > kBeginSpread) setState(State::Began);
        return;
    }
    setState(State::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
    // The lifting touches are still counted, so they are subtracted: three fingers with one
    // lifting leave two, and the pinch goes on.
    if (numberOfTouches() - touches.size() < 2) setState(state() == State::Possible ? State::Failed : State::Ended);
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) { setState(State::Cancelled); }

void PinchGestureRecognizer::reset() {
    _initialSeparation = 0;
    _scale = 1;
    GestureRecognizer::reset();
}

}  // namespace ui
