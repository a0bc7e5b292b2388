/*
 * Shared lookups and touch geometry for the gesture listeners. Each lookup starts from the weakly
 * held view controller and gives null once that is gone, so callers test the result before use.
 */
#include "Orvix/GestureManagement/OrvixGestureListener.h"

#include <cmath>

#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Viewer/ClientEngineViewInteractionController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/ui/GestureRecognizer.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<ImagingServiceController> OrvixGestureListener::clientEngine() const {
    auto controller = serverRenderedViewController();
    return controller ? controller->imagingService() : nullptr;
}

std::shared_ptr<ClientEngineViewInteractionController> OrvixGestureListener::viewInteractionController() const {
    auto controller = serverRenderedViewController();
    return controller ? controller->viewInteractionController() : nullptr;
}

std::shared_ptr<OrvixLayoutController> OrvixGestureListener::layoutController() const {
    auto engine = clientEngine();
    return engine ? engine->layoutController() : nullptr;
}

ui::Point OrvixGestureListener::locationInView(const ui::GestureRecognizer& recognizer) const {
    auto controller = serverRenderedViewController();
    // Takes the view only if it is already loaded, so asking for a location does not load it;
    // otherwise a null view is passed on.
    auto view = controller ? controller->viewIfLoaded() : nullptr;
    return recognizer.locationInView(view.get());
}

float OrvixGestureListener::distance(ui::Point a, ui::Point b) {
    // The cast follows the subtraction, so large coordinates lose no precision before they cancel
    // out. Offsets of 3 and 4 give 5.
    const float dx = static_cast<float>(b.x - a.x), dy = static_cast<float>(b.y - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

double OrvixGestureListener::separation(const ui::GestureRecognizer& recognizer, const ui::View* view) {
    // A third finger also gives 0, so a caller must rule out 0 before dividing by the result.
    if (recognizer.numberOfTouches() != 2) return 0;
    return distance(recognizer.locationOfTouch(0, view), recognizer.locationOfTouch(1, view));
}

}  // namespace orvix
