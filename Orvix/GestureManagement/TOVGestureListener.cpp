/*
 * Translates recogniser states into the listener calls that subclasses override. processGesture is
 * the entry point: it calls start, end or cancel directly and sends changes through
 * processChangeInternal, which filters them by touch count. It also keeps the in-progress flag,
 * whose timing around these calls subclasses rely on.
 */
#include "Orvix/GestureManagement/TOVGestureListener.h"

#include "Orvix/GestureManagement/TOVGenericGestureRecognizer.h"
#include "Orvix/GestureManagement/TOVTapAndPanGestureRecognizer.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace orvix {

namespace {

// The touch range of the recognisers that have one.
bool touchRange(const ui::GestureRecognizer& recognizer, std::size_t& minimum, std::size_t& maximum) {
    // The types are tried in turn by dynamic cast. For other recognisers the result is false and
    // the two outputs are left as they were.
    if (auto* pan = dynamic_cast<const ui::PanGestureRecognizer*>(&recognizer)) {
        minimum = pan->minimumNumberOfTouches();
        maximum = pan->maximumNumberOfTouches();
        return true;
    }
    if (auto* generic = dynamic_cast<const TOVGenericGestureRecognizer*>(&recognizer)) {
        minimum = generic->minimumNumberOfTouches();
        maximum = generic->maximumNumberOfTouches();
        return true;
    }
    if (auto* tapAndPan = dynamic_cast<const TOVTapAndPanGestureRecognizer*>(&recognizer)) {
        minimum = tapAndPan->minimumNumberOfTouches();
        maximum = tapAndPan->maximumNumberOfTouches();
        return true;
    }
    return false;
}

}  // namespace

TOVGestureListener::Ref TOVGestureListener::create() { return Ref(new TOVGestureListener()); }

void TOVGestureListener::processGesture(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // shared_from_this needs the listener to be owned by a shared_ptr already, which the create
    // functions see to.
    auto keep = shared_from_this();  // a listener may lose its manager in its own call
    switch (recognizer->state()) {
        case ui::GestureRecognizerState::Began:
            // The flag changes only after each call returns. So end and cancel still see it as
            // true for a gesture that began, which the zoom listener's end and the pan-or-zoom
            // listener's cancel depend on.
            start(recognizer);
            _continuousGestureInProgress = true;
            break;
        case ui::GestureRecognizerState::Changed: processChangeInternal(recognizer); break;
        case ui::GestureRecognizerState::Ended:
            end(recognizer);
            _continuousGestureInProgress = false;
            break;
        case ui::GestureRecognizerState::Cancelled:
            cancel(recognizer);
            _continuousGestureInProgress = false;
            break;
        // States such as possible and failed reach no listener method and leave the flag alone.
        default: break;
    }
}

void TOVGestureListener::processChangeInternal(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    std::size_t minimum = 0, maximum = 0;
    if (touchRange(*recognizer, minimum, maximum)) {
        const std::size_t n = recognizer->numberOfTouches();
        // With a minimum and maximum of 2, a change reported with one finger left is dropped, so
        // the listener does not take the remaining finger's position for a movement of both.
        // Recognisers without a range skip this test.
        if (n < minimum || n > maximum) return;
    }
    processChange(recognizer);
}

// Empty bodies, not pure virtual ones, let a subclass override just the calls it needs; the swipe
// listeners define only end.
void TOVGestureListener::start(const std::shared_ptr<ui::GestureRecognizer>&) {}
void TOVGestureListener::processChange(const std::shared_ptr<ui::GestureRecognizer>&) {}
void TOVGestureListener::end(const std::shared_ptr<ui::GestureRecognizer>&) {}
void TOVGestureListener::cancel(const std::shared_ptr<ui::GestureRecognizer>&) {}

}  // namespace orvix
