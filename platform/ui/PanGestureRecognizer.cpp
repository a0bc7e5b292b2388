/*
 * Turns finger movement into a translation, measured as the current centroid minus a stored start
 * point, both in window coordinates. The first touch sets the start; when fingers are added or
 * lifted, the start is shifted by the same amount as the centroid, so their difference stays the
 * same. Moves take the recognizer from possible to began and then to changed, and reset clears the
 * start for the next gesture.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

using State = GestureRecognizerState;

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create(std::weak_ptr<base::Object> target,
                                                                   base::Selector action) {
    auto recognizer = std::shared_ptr<PanGestureRecognizer>(new PanGestureRecognizer());
    recognizer->initWithTarget(std::move(target), std::move(action));
    return recognizer;
}

Point PanGestureRecognizer::translationInView(const View* view) const {
    if (!_hasStart) return {0, 0};
    const Point now = locationInView(nullptr);
    Point a = _start, b = now;
    // Both points are converted before subtracting, so the view's own offset cancels out and only
    // the movement remains. The window comes from the first touch; without one the result stays in
    // window coordinates.
    if (view) {
        auto root = touches().empty() ? nullptr : touches().front()->window();
        if (root) {
            a = view->convertPointFromView(a, root.get());
            b = view->convertPointFromView(b, root.get());
        }
    }
    return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
    // With a current translation of 30 and a wanted one of 0, the start moves forward by 30.
    // Calling this with zero after each change therefore gives a handler increments.
    const Point current = translationInView(view);
    // The start moves by the difference (views here are not scaled against the window).
    _start = {_start.x + current.x - translation.x, _start.y + current.y - translation.y};
}

void PanGestureRecognizer::rebase(Point centroidBefore) {
    const Point after = locationInView(nullptr);
    _start = {_start.x + after.x - centroidBefore.x, _start.y + after.y - centroidBefore.y};
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    const std::size_t n = numberOfTouches();
    if (!_hasStart) {
        _start = locationInView(nullptr);
        // Stays set until reset, so later fingers of the same gesture take the branch below.
        _hasStart = true;
    } else {
        // The centroid before these touches came down.
        Point sum{0, 0};
        std::size_t others = 0;
        for (const auto& t : this->touches()) {
            bool isNew = false;
            for (const auto& b : touches) isNew = isNew || b == t;
            if (isNew) continue;
            Point p = t->locationInView(nullptr);
            sum.x += p.x;
            sum.y += p.y;
            ++others;
        }
        // With the start at x 100 and one finger at 120, a second landing at 220 moves the
        // centroid to 170; the start moves by 50 to 150 and the translation stays 20. If no
        // earlier finger is down there is no centroid to compare with.
        if (others > 0) rebase({sum.x / others, sum.y / others});
    }
    if (n > _maximumNumberOfTouches) {
        if (state() == State::Possible)
            setState(State::Failed);
        else
            setState(State::Ended);
    }
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, const Event&) {
    const std::size_t n = numberOfTouches();
    if (state() == State::Possible) {
        if (n < _minimumNumberOfTouches || n > _maximumNumberOfTouches) return;
        const Point t = translationInView(nullptr);
        // The distance must exceed the limit: a movement of (6, 8) is exactly 10 and does not
        // begin, (9, 6) is about 10.8 and does.
        if (std::hypot(t.x, t.y) > kBeginDistance) setState(State::Began);
        return;
    }
    setState(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
    // The lifting fingers are still among the recognizer's touches here, so they are subtracted.
    // The setter keeps the minimum at 1 or more, so past the next check at least one finger
    // remains and the division below is by a nonzero count.
    const std::size_t remaining = numberOfTouches() - touches.size();
    if (remaining < _minimumNumberOfTouches) {
        setState(state() == State::Possible ? State::Failed : State::Ended);
        return;
    }
    // The centroid of those that stay: the translation goes on from there.
    Point before = locationInView(nullptr);
    Point sum{0, 0};
    for (const auto& t : this->touches()) {
        bool ending = false;
        for (const auto& e : touches) ending = ending || e == t;
        if (ending) continue;
        Point p = t->locationInView(nullptr);
        sum.x += p.x;
        sum.y += p.y;
    }
    const Point after{sum.x / remaining, sum.y / remaining};
    // With fingers at x 100 and 200, lifting the second moves the centroid from 150 to 100; the
    // start moves by -50 too, and the translation is unchanged.
    _start = {_start.x + after.x - before.x, _start.y + after.y - before.y};
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) { setState(State::Cancelled); }

void PanGestureRecognizer::reset() {
    _hasStart = false;
    _start = {0, 0};
    GestureRecognizer::reset();
}

}  // namespace ui
