/*
 * Supplies the neutral behaviour that interaction modes build on: an active flag, a link back to
 * the view controller, and hooks that do nothing.
 */
#include "Orvix/Viewer/InteractionModeController.h"

namespace orvix {

InteractionModeController::Ref InteractionModeController::create(
    const std::shared_ptr<ServerRenderedViewController>& controller) {
    auto mode = Ref(new InteractionModeController());
    mode->initWithServerRenderedViewController(controller);
    return mode;
}

void InteractionModeController::initWithServerRenderedViewController(
    const std::shared_ptr<ServerRenderedViewController>& controller) {
    // Kept as a weak pointer, so serverRenderedViewController() gives null once the view
    // controller is gone; callers must check it.
    _serverRenderedViewController = controller;
    _isActive = false;
}

void InteractionModeController::activateController() { _isActive = true; }

void InteractionModeController::deactivateController() { _isActive = false; }

void InteractionModeController::cancelInteractions() {}

void InteractionModeController::setIsAudioVideoVisible(bool) {}

}  // namespace orvix
