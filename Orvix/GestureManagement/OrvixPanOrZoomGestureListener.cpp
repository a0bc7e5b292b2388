/*
 * Sorts a two-finger gesture into a pan or a zoom and forwards it to the server-rendered view.
 * start records where the fingers are; processChange measures against that until a mode is chosen,
 * then feeds each change to that mode's update method. The mode holds until end, which closes the
 * pan or zoom and resets it. _lastLocation and _lastSeparation are the start values while
 * undecided and running values afterwards.
 */
#include "Orvix/GestureManagement/OrvixPanOrZoomGestureListener.h"

#include <cmath>

#include "Orvix/Viewer/ClientEngineViewInteractionController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/ui/GestureRecognizer.h"

namespace orvix {

using namespace zentile;

std::shared_ptr<OrvixPanOrZoomGestureListener> OrvixPanOrZoomGestureListener::create() {
    return std::shared_ptr<OrvixPanOrZoomGestureListener>(new OrvixPanOrZoomGestureListener());
}

void OrvixPanOrZoomGestureListener::start(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    auto controller = serverRenderedViewController();
    auto view = controller ? controller->viewIfLoaded() : nullptr;
    _panZoomMode = Undecided;
    _lastLocation = locationInView(*recognizer);
    _lastSeparation = separation(*recognizer, view.get());
}

void OrvixPanOrZoomGestureListener::processChange(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    auto controller = serverRenderedViewController();
    auto view = controller ? controller->viewIfLoaded() : nullptr;
    const ui::Point location = locationInView(*recognizer);
    const double newSeparation = separation(*recognizer, view.get());
    // The change that decides the mode is also applied below, so the travel that led to the
    // decision is not lost.
    if (_panZoomMode == Undecided) {
        checkForModeChange(location, newSeparation);
        if (_panZoomMode == Pan) startPan();
        if (_panZoomMode == Zoom) startZoom();
    }
    if (_panZoomMode == Pan) updatePan(location);
    if (_panZoomMode == Zoom) updateZoom(location, newSeparation);
}

// Both comparisons are strict, so exactly 10 points is not enough. A spread of 12 with a movement
// of 4 is a zoom; 12 with 15 is a pan, and so is 12 with 12.
void OrvixPanOrZoomGestureListener::checkForModeChange(ui::Point location, double newSeparation) {
    const double spread = std::fabs(newSeparation - _lastSeparation);
    const double movement = distance(_lastLocation, location);
    const bool spreads = spread > kDecisionDistance, moves = movement > kDecisionDistance;
    if (!spreads && !moves) return;
    if (moves && !spreads)
        _panZoomMode = Pan;
    else if (spreads && !moves)
        _panZoomMode = Zoom;
    else
        _panZoomMode = spread <= movement ? Pan : Zoom;
}

void OrvixPanOrZoomGestureListener::startPan() {
    auto input = viewInteractionController();
    if (!input) return;
    // _lastLocation is still the gesture's starting point here, so the drag begins there and the
    // updatePan that follows moves it to the current location.
    const auto x = cut(_lastLocation.x), y = cut(_lastLocation.y);
    input->cmdMouseEnter(x, y, 0, 0);
    input->cmdMouseHover(x, y, 0, 0);
    input->cmdKeyDown(kPanKeyCode, 1);
    input->cmdMouseDown(x, y, 1, 1);
}

void OrvixPanOrZoomGestureListener::updatePan(ui::Point location) {
    if (auto input = viewInteractionController()) input->cmdMouseMove(cut(location.x), cut(location.y), 1, 1);
    // Kept even when nothing could be sent, because endPan releases the button at this point.
    _lastLocation = location;
}

void OrvixPanOrZoomGestureListener::endPan() {
    auto input = viewInteractionController();
    if (!input) return;
    input->cmdMouseUp(cut(_lastLocation.x), cut(_lastLocation.y), 0, 1);
    input->cmdKeyUp(kPanKeyCode, 1);
    input->cmdMouseLeave(0, 0, 0, 0);
}

void OrvixPanOrZoomGestureListener::startZoom() { _cumulativePinchDelta = 0; }

void OrvixPanOrZoomGestureListener::updateZoom(ui::Point location, double newSeparation) {
    // The first call after the decision adds the whole change since the start, for example 12
    // points, and so passes the threshold at once.
    _cumulativePinchDelta += static_cast<float>(newSeparation - _lastSeparation);
    _lastSeparation = newSeparation;
    if (std::fabs(_cumulativePinchDelta) < kZoomThreshold) return;
    _lastLocation = location;
    auto controller = serverRenderedViewController();
    auto layout = layoutController();
    if (!controller || !layout) return;
    // The cast to int drops the fraction, but from 2 points on it cannot yield 0, the amount
    // endZoom uses to finish. If cmdZoom returns false, the sum is kept and goes out with a later
    // change.
    if (layout->cmdZoom(static_cast<int>(location.x), static_cast<int>(location.y),
                        static_cast<int>(_cumulativePinchDelta), controller->viewName().value_or(""), true))
        _cumulativePinchDelta = 0;
}

void OrvixPanOrZoomGestureListener::endZoom() {
    auto controller = serverRenderedViewController();
    if (auto layout = layoutController(); controller && layout)
        layout->cmdZoom(static_cast<int>(_lastLocation.x), static_cast<int>(_lastLocation.y), 0,
                        controller->viewName().value_or(""), false);
    _cumulativePinchDelta = 0;
}

void OrvixPanOrZoomGestureListener::end(const std::shared_ptr<ui::GestureRecognizer>&) {
    // The end methods read _lastLocation, so it may be cleared only after they have run.
    if (_panZoomMode == Pan) endPan();
    if (_panZoomMode == Zoom) endZoom();
    _lastLocation = {0, 0};
    _panZoomMode = Undecided;
}

void OrvixPanOrZoomGestureListener::cancel(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    // processGesture clears the flag only after cancel returns, so a begun gesture still counts as
    // in progress here. Going through end releases the key and button of a cancelled pan;
    // otherwise the remote side would keep them held.
    if (continuousGestureInProgress()) end(recognizer);
    _panZoomMode = Undecided;
}

}  // namespace orvix
