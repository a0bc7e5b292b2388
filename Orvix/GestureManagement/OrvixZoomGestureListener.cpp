/*
 * Turns a pinch into zoom commands for the layout controller. start records the finger separation,
 * and processChange adds up the differences and sends them in whole points together with the pinch
 * location. end then sends a closing command at the last location used. The running sum lets slow
 * pinches count, though each single change may be too small to send.
 */
#include "Orvix/GestureManagement/OrvixZoomGestureListener.h"

#include <cmath>

#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/ui/GestureRecognizer.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<OrvixZoomGestureListener> OrvixZoomGestureListener::create() {
    return std::shared_ptr<OrvixZoomGestureListener>(new OrvixZoomGestureListener());
}

void OrvixZoomGestureListener::start(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    auto controller = serverRenderedViewController();
    auto view = controller ? controller->viewIfLoaded() : nullptr;
    _cumulativePinchDelta = 0;
    // Reads touches 0 and 1 directly, so the recogniser must have two touches when it begins.
    _lastPinchSeparation =
        distance(recognizer->locationOfTouch(0, view.get()), recognizer->locationOfTouch(1, view.get()));
    _lastZoomLocation = locationInView(*recognizer);
}

void OrvixZoomGestureListener::processChange(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    // Returning before anything is stored keeps the last two-finger separation as the reference
    // for the next valid change.
    if (recognizer->numberOfTouches() != 2) return;
    auto controller = serverRenderedViewController();
    auto view = controller ? controller->viewIfLoaded() : nullptr;
    const ui::Point location = locationInView(*recognizer);
    const double newSeparation = separation(*recognizer, view.get());
    _cumulativePinchDelta += static_cast<float>(newSeparation - _lastPinchSeparation);
    _lastPinchSeparation = newSeparation;
    // Changes of 0.8, 0.9 and 0.5 are held back until they sum to 2.2, which goes out as 2. The
    // sign is kept, so closing fingers send a negative amount.
    if (std::fabs(_cumulativePinchDelta) < 2.0f) return;
    _lastZoomLocation = location;
    auto layout = layoutController();
    if (!controller || !layout) return;
    // The sum is cleared only when cmdZoom reports success; after a failure the next change sends
    // the larger total.
    if (layout->cmdZoom(static_cast<int>(location.x), static_cast<int>(location.y),
                        static_cast<int>(_cumulativePinchDelta), controller->viewName().value_or(""), true))
        _cumulativePinchDelta = 0;
}

void OrvixZoomGestureListener::end(const std::shared_ptr<ui::GestureRecognizer>&) {
    auto controller = serverRenderedViewController();
    // The base class clears this flag after end returns, so it is still true for a gesture that
    // began. An end without a beginning sends nothing.
    if (continuousGestureInProgress())
        if (auto layout = layoutController(); controller && layout)
            layout->cmdZoom(static_cast<int>(_lastZoomLocation.x), static_cast<int>(_lastZoomLocation.y), 0,
                            controller->viewName().value_or(""), false);
    _lastPinchSeparation = 0;
}

}  // namespace orvix
