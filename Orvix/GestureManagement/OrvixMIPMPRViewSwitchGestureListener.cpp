/*
 * Cycles the MPR panes when a swipe ends, looking up the layout and view controllers anew each
 * time and doing nothing if either is missing.
 */
#include "Orvix/GestureManagement/OrvixMIPMPRViewSwitchGestureListener.h"

#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/ui/SwipeGestureRecognizer.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<OrvixMIPMPRViewSwitchGestureListener> OrvixMIPMPRViewSwitchGestureListener::create() {
    return std::shared_ptr<OrvixMIPMPRViewSwitchGestureListener>(new OrvixMIPMPRViewSwitchGestureListener());
}

void OrvixMIPMPRViewSwitchGestureListener::end(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    auto swipe = std::dynamic_pointer_cast<ui::SwipeGestureRecognizer>(recognizer);
    auto layout = layoutController();
    auto controller = serverRenderedViewController();
    if (!swipe || !layout || !controller) return;
    // The flag follows the swipe: true for right, false for left. It is tested per direction, not
    // with a plain else, so that an up or down swipe changes nothing.
    if (swipe->direction() == ui::SwipeGestureRecognizerDirectionRight)
        layout->cycleMprViewsRight(true, controller);
    else if (swipe->direction() == ui::SwipeGestureRecognizerDirectionLeft)
        layout->cycleMprViewsRight(false, controller);
}

}  // namespace orvix
