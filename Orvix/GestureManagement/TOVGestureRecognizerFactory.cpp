/*
 * Turns a numeric gesture kind into a configured recogniser. One switch picks the class, passes on
 * the target and action, and applies only the touch, tap and direction values which that class
 * takes; the other arguments are ignored.
 */
#include "Orvix/GestureManagement/TOVGestureRecognizerFactory.h"

#include "Orvix/GestureManagement/TOVGenericGestureRecognizer.h"
#include "Orvix/GestureManagement/TOVTapAndPanGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orvix {

TOVGestureRecognizerFactory::Ref TOVGestureRecognizerFactory::create() { return Ref(new TOVGestureRecognizerFactory()); }

std::shared_ptr<ui::GestureRecognizer> TOVGestureRecognizerFactory::newGestureRecognizer(
    std::uint64_t kind, unsigned requiredTouches, unsigned requiredTaps, unsigned requiredDirection,
    std::weak_ptr<base::Object> target, base::Selector action) {
    // kind is a plain integer, not the enum, so a value such as 6 can arrive; it reaches default
    // and gives null, which TOVGestureManager::addGesture passes on as its own null result. Only
    // one case runs per call, so target and action are moved from once.
    switch (kind) {
        case TovGestureTypeTap: {
            auto tap = ui::TapGestureRecognizer::create(std::move(target), std::move(action));
            tap->setNumberOfTapsRequired(requiredTaps);
            tap->setNumberOfTouchesRequired(requiredTouches);
            return tap;
        }
        case TovGestureTypePan: {
            auto pan = ui::PanGestureRecognizer::create(std::move(target), std::move(action));
            // Equal minimum and maximum ask for an exact finger count: with requiredTouches = 2,
            // neither one finger nor three will do.
            pan->setMinimumNumberOfTouches(requiredTouches);
            pan->setMaximumNumberOfTouches(requiredTouches);
            return pan;
        }
        case TovGestureTypePinch: return ui::PinchGestureRecognizer::create(std::move(target), std::move(action));
        case TovGestureTypeSwipe: {
            auto swipe = ui::SwipeGestureRecognizer::create(std::move(target), std::move(action));
            swipe->setDirection(requiredDirection);
            swipe->setNumberOfTouchesRequired(requiredTouches);
            return swipe;
        }
        case TovGestureTypeTapAndPan: {
            auto tapAndPan = TOVTapAndPanGestureRecognizer::create(std::move(target), std::move(action));
            // This counts the taps before the drag: with requiredTaps = 1 the recogniser begins on
            // the touch whose tap count is 2.
            tapAndPan->setNumRequiredTaps(requiredTaps);
            tapAndPan->setMinimumNumberOfTouches(requiredTouches);
            tapAndPan->setMaximumNumberOfTouches(requiredTouches);
            return tapAndPan;
        }
        case TovGestureTypeGeneric: {
            auto generic = TOVGenericGestureRecognizer::create(std::move(target), std::move(action));
            generic->setMinimumNumberOfTouches(requiredTouches);
            generic->setMaximumNumberOfTouches(requiredTouches);
            return generic;
        }
        default: return nullptr;
    }
}

}  // namespace orvix
