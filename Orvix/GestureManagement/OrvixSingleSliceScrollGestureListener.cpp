/*
 * Turns a tap near the top or bottom edge of a view into a single wheel step. end first settles
 * whether the tap may act at all, then derives the step from the tap's height in the view and
 * sends it through the view interaction controller. Closing the menu and study browser is separate
 * from this and needs only the imaging engine and its delegate.
 */
#include "Orvix/GestureManagement/OrvixSingleSliceScrollGestureListener.h"

#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/ImagingServiceControllerDelegate.h"
#include "Orvix/Viewer/ClientEngineViewInteractionController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr double kStepBand = 0.2;  // the top and bottom fifths

}  // namespace

std::shared_ptr<OrvixSingleSliceScrollGestureListener> OrvixSingleSliceScrollGestureListener::create() {
    return std::shared_ptr<OrvixSingleSliceScrollGestureListener>(new OrvixSingleSliceScrollGestureListener());
}

void OrvixSingleSliceScrollGestureListener::end(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    auto engine = clientEngine();
    auto controller = serverRenderedViewController();
    auto layout = layoutController();
    auto collaboration = engine ? engine->collaborationModel() : nullptr;
    // The null tests come first in each pair, since layout and collaboration are dereferenced
    // right after them.
    const bool mayAct = layout && layout->layoutMode() != OrvixLayoutMode::single3D &&
                        recognizer->state() == ui::GestureRecognizerState::Recognized && collaboration &&
                        collaboration->collaborationCanInteract();
    if (mayAct && controller) {
        auto view = controller->viewIfLoaded();
        const double y = locationInView(*recognizer).y;
        const double h = view ? view->frame().size.height : 0;
        int delta = 0;
        // In a view 500 points high, a tap at y up to 100 gives +1, one from 400 on gives -1, and
        // 250 leaves delta at 0.
        if (y <= kStepBand * h)
            delta = 1;
        else if (y >= (1 - kStepBand) * h)
            delta = -1;
        // Without a loaded view the height counts as 0 and delta may still be set, so the view has
        // to be tested again before its centre is read.
        if (delta != 0 && view)
            if (auto input = viewInteractionController())
                input->cmdMouseWheel(cut(view->center().x), cut(view->center().y), delta, 0, 0);
    }
    // Outside the mayAct block on purpose of control flow: a tap that scrolls nothing still closes
    // the menus.
    if (engine)
        if (auto delegate = engine->delegate()) delegate->closeImageViewerMenuAndStudyBrowser();
}

}  // namespace orvix
