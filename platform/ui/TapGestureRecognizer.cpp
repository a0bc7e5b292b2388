/*
 * Follows the fingers of one tap attempt and settles it as Recognized or Failed. The start points,
 * the most fingers down at once and the highest tap count gather as touches arrive; touchesEnded()
 * judges by them once the last finger lifts, and reset() clears them for the next attempt.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Touch.h"

namespace ui {

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create(std::weak_ptr<base::Object> target,
                                                                   base::Selector action) {
    auto recognizer = std::shared_ptr<TapGestureRecognizer>(new TapGestureRecognizer());
    recognizer->initWithTarget(std::move(target), std::move(action));
    return recognizer;
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    for (const auto& touch : touches) {
        _starts.emplace_back(touch, touch->locationInView(nullptr));
        _tapCount = std::max(_tapCount, touch->tapCount());
    }
    // The peak is kept because fingers may land in separate events and lift one by one. With two
    // required, a third finger makes it 3 and fails the tap at once.
    _maximumDown = std::max(_maximumDown, numberOfTouches());
    if (_maximumDown > _numberOfTouchesRequired) setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
    for (const auto& touch : touches)
        for (const auto& [weak, start] : _starts)
            if (weak.lock() == touch) {
                const Point now = touch->locationInView(nullptr);
                if (std::hypot(now.x - start.x, now.y - start.y) > kMaximumMovement) {
                    setState(GestureRecognizerState::Failed);
                    return;
                }
            }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
    if (touches.size() < numberOfTouches()) return;  // others still down
    // With two taps required a count of 1 fails, while 2 and 4 are recognised. The setter keeps
    // the divisor at 1 or more.
    if (_maximumDown == _numberOfTouchesRequired && _tapCount > 0 &&
        static_cast<unsigned>(_tapCount) % _numberOfTapsRequired == 0)
        setState(GestureRecognizerState::Recognized);
    else
        setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::reset() {
    _starts.clear();
    _maximumDown = 0;
    _tapCount = 0;
    GestureRecognizer::reset();
}

}  // namespace ui
