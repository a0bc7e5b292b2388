/*
 * Gives a view its browsing gestures while this mode is active. The registered factory makes a
 * controller for a view controller, and activation then clears the gesture manager, hands it fresh
 * factories and fills it with one of three tables. The view's type picks the table, and the layout
 * mode decides when the type does not. A table row ties a gesture type to an action name, and some
 * rows are then paired so that both may be recognised at once. The tables add to whatever the
 * manager holds, so they rely on the clearing done before them.
 */
#include "Orvix/GestureManagement/NavigateInteractionModeController.h"

#include "Orvix/GestureManagement/OrvixGestureListenerFactory.h"
#include "Orvix/GestureManagement/TOVGestureManager.h"
#include "Orvix/GestureManagement/TOVGestureRecognizerFactory.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Viewer/InteractionModeRegistry.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "platform/ui/SwipeGestureRecognizer.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr unsigned kRight = ui::SwipeGestureRecognizerDirectionRight;
constexpr unsigned kLeft = ui::SwipeGestureRecognizerDirectionLeft;

// Both ways, when both were made.
void allowBothWays(TOVGestureManager& manager, const std::shared_ptr<ui::GestureRecognizer>& a,
                   const std::shared_ptr<ui::GestureRecognizer>& b) {
    // A row that yielded no recogniser only loses its pairing; the rest of the table still stands.
    if (a && b) manager.allowSimultaneousGesture(a, b, true);
}

}  // namespace

void NavigateInteractionModeController::registerMode() {
    // The default mode, first of every view's modes.
    InteractionModeRegistry::registerMode(NavigateInteractionModeName, 0,
                                          [](const std::shared_ptr<ServerRenderedViewController>& controller) {
                                              // The lambda captures nothing, so each call gives
                                              // the passed view controller a mode, and so a
                                              // gesture manager, of its own.
                                              return NavigateInteractionModeController::create(controller);
                                          });
}

std::shared_ptr<NavigateInteractionModeController> NavigateInteractionModeController::create(
    const std::shared_ptr<ServerRenderedViewController>& controller) {
    // The constructor is private, which rules out make_shared; the view controller is attached in
    // a second step, before anyone else sees the mode.
    auto mode = std::shared_ptr<NavigateInteractionModeController>(new NavigateInteractionModeController());
    mode->initWithServerRenderedViewController(controller);
    return mode;
}

// The manager is bound to the view controller of the first call and then kept, so a mode that is
// cancelled or deactivated before any activation creates one too. The returned reference is to the
// member and must not outlive this mode.
const std::shared_ptr<TOVGestureManager>& NavigateInteractionModeController::gestureManager() {
    if (!_gestureManager) _gestureManager = TOVGestureManager::createWithViewController(serverRenderedViewController());
    return _gestureManager;
}

void NavigateInteractionModeController::activateController() {
    InteractionModeController::activateController();
    initializeGestureRecognizers();
}

void NavigateInteractionModeController::deactivateController() {
    InteractionModeController::deactivateController();
    removeGestureRecognizers();
}

void NavigateInteractionModeController::cancelInteractions() {
    InteractionModeController::cancelInteractions();
    gestureManager()->cancelCurrentGestures();
}

void NavigateInteractionModeController::removeGestureRecognizers() { gestureManager()->clearGestures(); }

void NavigateInteractionModeController::initializeGestureRecognizers() {
    // Clearing comes before the imaging check, so a repeated call does not double the rows, and a
    // call without an imaging session leaves no rows from an earlier one.
    removeGestureRecognizers();
    auto controller = serverRenderedViewController();
    auto imaging = controller ? controller->imagingService() : nullptr;
    if (!imaging) return;
    auto& manager = gestureManager();
    // Both factories are in place before the first addGesture call below, and the listener factory
    // is renewed with the current view controller at each rebuild.
    manager->setGestureListenerFactory(OrvixGestureListenerFactory::create(controller));
    manager->setGestureRecognizerFactory(TOVGestureRecognizerFactory::create());
    auto view = controller->serverRenderedView();
    // A missing view counts as ServerViewTypeNone, which has no case here and so falls to the
    // layout. With no layout controller either, the mode becomes single2D and the 2D table is
    // used.
    switch (view ? view->viewType() : ServerViewTypeNone) {
        case ServerViewType2D:
        case ServerViewTypeMipMprAcquisition:
        case ServerViewTypeMipMprOrtho1:
        case ServerViewTypeMipMprOrtho2: initialize2DGestureRecognizers(); break;
        case ServerViewType3D: initialize3DGestureRecognizers(); break;
        case ServerViewTypeMipMprThickSlab: initializeThickSlabGestureRecognizers(); break;
        default: {
            auto layout = imaging->layoutController();
            initializeGestureRecognizersFromLayoutMode(layout ? layout->layoutMode() : OrvixLayoutMode::single2D);
        }
    }
}

void NavigateInteractionModeController::initializeGestureRecognizersFromLayoutMode(OrvixLayoutMode mode) {
    switch (mode) {
        case OrvixLayoutMode::single3D: initialize3DGestureRecognizers(); break;
        case OrvixLayoutMode::mipMprThickSlab: initializeThickSlabGestureRecognizers(); break;
        default: initialize2DGestureRecognizers();
    }
}

void NavigateInteractionModeController::initialize2DGestureRecognizers() {
    auto& m = *gestureManager();
    // Only the recognisers that are paired below are kept in variables; the manager is told of the
    // other rows and their results are dropped.
    auto singleSliceScroll = m.addGesture(TovGestureTypeTap, 1, 1, 0, "SingleSliceScroll");
    m.addGesture(TovGestureTypeTapAndPan, 1, 1, 0, "WindowLevel");
    auto sliceScroll = m.addGesture(TovGestureTypePan, 1, 0, 0, "SliceScroll");
    auto panOrZoom = m.addGesture(TovGestureTypeGeneric, 2, 0, 0, "PanOrZoom");
    auto stackUp = m.addGesture(TovGestureTypeSwipe, 1, 0, kRight, "NavigateImageStackUp");
    auto stackDown = m.addGesture(TovGestureTypeSwipe, 1, 0, kLeft, "NavigateImageStackDown");
    allowBothWays(m, singleSliceScroll, panOrZoom);
    // A sideways one-finger drag can match both the pan and a swipe, so the pan is paired with
    // each direction. The two swipes are not paired with each other, as one stroke cannot go both
    // ways.
    allowBothWays(m, sliceScroll, stackUp);
    allowBothWays(m, sliceScroll, stackDown);
}

// The pan rotates here instead of scrolling slices. There are no swipes and no pairs, so this
// table grants no simultaneous recognition.
void NavigateInteractionModeController::initialize3DGestureRecognizers() {
    auto& m = *gestureManager();
    m.addGesture(TovGestureTypeTapAndPan, 1, 1, 0, "WindowLevel");
    m.addGesture(TovGestureTypePan, 1, 0, 0, "Rotate");
    m.addGesture(TovGestureTypeGeneric, 2, 0, 0, "PanOrZoom");
    m.addGesture(TovGestureTypeTap, 1, 1, 0, "SingleSliceScroll");
}

void NavigateInteractionModeController::initializeThickSlabGestureRecognizers() {
    auto& m = *gestureManager();
    auto singleSliceScroll = m.addGesture(TovGestureTypeTap, 1, 1, 0, "SingleSliceScroll");
    m.addGesture(TovGestureTypeTapAndPan, 1, 1, 0, "WindowLevel");
    auto panOrZoom = m.addGesture(TovGestureTypeGeneric, 2, 0, 0, "PanOrZoom");
    allowBothWays(m, singleSliceScroll, panOrZoom);
    auto sliceScroll = m.addGesture(TovGestureTypePan, 1, 0, 0, "SliceScroll");
    // The swipes switch panes here, where the 2D table moves between image stacks. Left and right
    // keep their own names, while in the 2D table right is "NavigateImageStackUp" and left is
    // "NavigateImageStackDown".
    auto switchLeft = m.addGesture(TovGestureTypeSwipe, 1, 0, kLeft, "MIPMPRViewSwitchLeft");
    auto switchRight = m.addGesture(TovGestureTypeSwipe, 1, 0, kRight, "MIPMPRViewSwitchRight");
    allowBothWays(m, sliceScroll, switchLeft);
    allowBothWays(m, sliceScroll, switchRight);
}

}  // namespace orvix
