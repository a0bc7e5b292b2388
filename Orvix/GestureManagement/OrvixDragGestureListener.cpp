/*
 * Replays one continuous gesture as a mouse sequence on the view's current interaction controller.
 * The base class sends the commands, while each subclass supplies the button and stores the last
 * location, which links start and each change to the end.
 */
#include "Orvix/GestureManagement/OrvixDragGestureListener.h"

#include "Orvix/Viewer/ClientEngineViewInteractionController.h"
#include "platform/ui/GestureRecognizer.h"

namespace orvix {

using namespace zentile;

void OrvixDragGestureListener::start(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    const ui::Point at = locationInView(*recognizer);
    // Stored before the input check, so the location is right even if an interaction controller
    // appears only later in the drag.
    setLastLocation(at);
    auto input = viewInteractionController();
    if (!input) return;
    input->cmdMouseEnter(cut(at.x), cut(at.y), 0, 0);
    input->cmdMouseHover(cut(at.x), cut(at.y), 0, 0);
    input->cmdMouseDown(cut(at.x), cut(at.y), _button, 0);
}

void OrvixDragGestureListener::processChange(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    const ui::Point at = locationInView(*recognizer);
    if (auto input = viewInteractionController()) input->cmdMouseMove(cut(at.x), cut(at.y), _button, 0);
    setLastLocation(at);
}

void OrvixDragGestureListener::end(const std::shared_ptr<ui::GestureRecognizer>&) {
    // The release uses the stored point, not the recogniser's: after a last move to (10.7, 20.2)
    // it goes to (10, 20).
    const ui::Point last = lastLocation();
    if (auto input = viewInteractionController()) {
        input->cmdMouseUp(cut(last.x), cut(last.y), 0, 0);
        input->cmdMouseLeave(0, 0, 0, 0);
    }
    setLastLocation({0, 0});
}

void OrvixDragGestureListener::cancel(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    // Ending resets the stored point, so without this check a cancel after the end would send a
    // second release, at (0, 0).
    if (continuousGestureInProgress()) end(recognizer);
}

std::shared_ptr<OrvixWindowLevelGestureListener> OrvixWindowLevelGestureListener::create() {
    return std::shared_ptr<OrvixWindowLevelGestureListener>(new OrvixWindowLevelGestureListener());
}

std::shared_ptr<OrvixSliceScrollGestureListener> OrvixSliceScrollGestureListener::create() {
    return std::shared_ptr<OrvixSliceScrollGestureListener>(new OrvixSliceScrollGestureListener());
}

std::shared_ptr<OrvixRotateGestureListener> OrvixRotateGestureListener::create() {
    return std::shared_ptr<OrvixRotateGestureListener>(new OrvixRotateGestureListener());
}

}  // namespace orvix
