/*
 * Moves a view to another image stack when a swipe ends, keeping no state between gestures.
 */
#include "Orvix/GestureManagement/OrvixImageStackNavigationGestureListener.h"

#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/ui/SwipeGestureRecognizer.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<OrvixImageStackNavigationGestureListener> OrvixImageStackNavigationGestureListener::create() {
    return std::shared_ptr<OrvixImageStackNavigationGestureListener>(new OrvixImageStackNavigationGestureListener());
}

void OrvixImageStackNavigationGestureListener::end(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    // The cast gives null for any recogniser that is not a swipe, and the check below then drops
    // the gesture.
    auto swipe = std::dynamic_pointer_cast<ui::SwipeGestureRecognizer>(recognizer);
    auto engine = clientEngine();
    auto controller = serverRenderedViewController();
    if (!swipe || !engine || !controller) return;
    auto collaboration = engine->collaborationModel();
    if (!collaboration || !collaboration->collaborationCanInteract()) return;
    auto guid = controller->viewGuid();
    // The identifier is optional and is dereferenced below, so a view without one has to stop
    // here.
    if (!guid) return;
    // The flag is true for the next stack and false for the previous one; other directions match
    // neither branch.
    if (swipe->direction() == ui::SwipeGestureRecognizerDirectionLeft)
        engine->moveToNextImageStack(true, *guid);
    else if (swipe->direction() == ui::SwipeGestureRecognizerDirectionRight)
        engine->moveToNextImageStack(false, *guid);
}

}  // namespace orvix
