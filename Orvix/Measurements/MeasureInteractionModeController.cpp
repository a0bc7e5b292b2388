/*
 * Turns one-finger touches on a server-rendered view into remote mouse commands for measuring,
 * with a loupe that follows the finger. activateController installs the recognisers, notification
 * observers, state listeners and loupe, and deactivateController takes them away again. In
 * between, pointerEventOccured and the hold timer drive setMouseButtonState, which decides when a
 * press or release goes to the server. The results come back through the state manager, whose
 * handlers turn the measurement subtrees into the loupe's label. All modes share one static loupe
 * owner, and a touch raises the session's image qualities, which must be put back when it ends.
 */
#include "Orvix/Measurements/MeasureInteractionModeController.h"

#include <cstdio>
#include <cstdlib>

#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/GestureManagement/OrvixPanOrZoomGestureListener.h"
#include "Orvix/GestureManagement/TOVGenericGestureRecognizer.h"
#include "Orvix/GestureManagement/TOVGestureListener.h"
#include "Orvix/GestureManagement/TOVPointerGestureRecognizer.h"
#include "Orvix/ImagingSession/ClientEngineQualityModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/ImagingServiceControllerDelegate.h"
#include "Orvix/Measurements/LoupeViewController.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/Viewer/ClientEngineViewInteractionController.h"
#include "Orvix/Viewer/InteractionModeRegistry.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Bundle.h"
#include "platform/base/Exception.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"

namespace orvix {

using namespace zentile;

namespace {

using State = ui::GestureRecognizerState;
using Args = std::shared_ptr<ZTValueChangedEventArgs>;

constexpr const char* kPointValueSuffix = "Annotation/Measurement/Point/Value";
constexpr const char* kLinearSuffix = "Annotation/Measurement/Linear";
constexpr const char* kROISuffix = "Annotation/Measurement/ROI";
constexpr const char* kAngleSuffix = "Annotation/Measurement/Angle";
// Carries its own leading slash and is appended straight to the view path; the suffixes above have
// none because join() puts the slash in.
constexpr const char* kAnnotationTypeSuffix = "/Annotation/Type";

std::string localized(const std::string& text) { return base::Bundle::mainBundle()->localizedString(text); }

// The buffer holds 511 characters and the terminator, so a longer result is cut off there. String
// arguments must be passed as C strings that live until the call returns.
std::string format(const char* pattern, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, values...);
    return buffer;
}

// The add and remove calls both take their selectors from these functions, so a handler is removed
// with the same method and name it was added with.
base::Selector pointValueSelector() {
    return {&MeasureInteractionModeController::measurementPointValueChanged, "measurementPointValueChanged:"};
}
base::Selector linearSelector() {
    return {&MeasureInteractionModeController::measurementLinearChanged, "measurementLinearChanged:"};
}
base::Selector roiSelector() { return {&MeasureInteractionModeController::measurementROIChanged, "measurementROIChanged:"}; }
base::Selector angleSelector() {
    return {&MeasureInteractionModeController::measurementAngleChanged, "measurementAngleChanged:"};
}
base::Selector annotationTypeSelector() {
    return {&MeasureInteractionModeController::annotationTypeChanged, "annotationTypeChanged:"};
}
base::Selector cursorSelector() { return {&MeasureInteractionModeController::cursorChanged, "cursorChanged:"}; }

std::string join(const std::string& viewPath, const char* suffix) { return viewPath + "/" + suffix; }

// Drops the fraction towards zero, so 10.9 becomes 10 and -0.5 becomes 0. Positions that differ
// only within one whole unit therefore count as the same place for the server.
std::int64_t cut(double value) { return static_cast<std::int64_t>(value); }

}  // namespace

void MeasureInteractionModeController::registerMode() {
    // Every view measures, after navigating.
    InteractionModeRegistry::registerMode(MeasureInteractionModeName, 1,
                                          [](const std::shared_ptr<ServerRenderedViewController>& controller) {
                                              return MeasureInteractionModeController::create(controller);
                                          });
}

std::shared_ptr<MeasureInteractionModeController> MeasureInteractionModeController::create(
    const std::shared_ptr<ServerRenderedViewController>& controller) {
    // The constructor is private, so std::make_shared cannot be used. The object must be owned by
    // a shared_ptr before initMeasureMode runs, because that calls shared_from_this().
    auto mode = std::shared_ptr<MeasureInteractionModeController>(new MeasureInteractionModeController());
    mode->initWithServerRenderedViewController(controller);
    mode->initMeasureMode();
    return mode;
}

void MeasureInteractionModeController::initMeasureMode() {
    auto self = std::static_pointer_cast<MeasureInteractionModeController>(shared_from_this());
    _pointerGestureRecognizer = TOVPointerGestureRecognizer::create(
        self, base::Selector(&MeasureInteractionModeController::pointerEventOccured, "pointerEventOccured:"));
    _panOrZoomGestureListener = OrvixPanOrZoomGestureListener::create();
    auto controller = serverRenderedViewController();
    _panOrZoomGestureListener->setServerRenderedViewController(controller);
    _panOrZoomGestureRecognizer = TOVGenericGestureRecognizer::create(
        _panOrZoomGestureListener, base::Selector(&TOVGestureListener::processGesture, "processGesture:"));
    // With the minimum and the maximum both at 2, the pan or zoom recogniser takes exactly two
    // touches and leaves a single finger to the pointer recogniser.
    _panOrZoomGestureRecognizer->setMinimumNumberOfTouches(2);
    _panOrZoomGestureRecognizer->setMaximumNumberOfTouches(2);
    _panOrZoomGestureRecognizer->setMaximumTimeIntervalForTouches(kTwoFingerWindow);
    _pointerGestureRecognizer->requireGestureRecognizerToFail(_panOrZoomGestureRecognizer);
    _mouseButtonState = 0;
    if (controller) {
        auto session = controller->imagingService();
        // Without a session the interaction controller is still created and handed to the view
        // controller, but with a null framework, interaction off and no collaboration model.
        auto interaction = ClientEngineViewInteractionController::create(
            session ? session->framework() : nullptr, controller->serverRenderedView(),
            session ? session->canInteract() : false);
        if (session) interaction->setCollaborationModel(session->collaborationModel());
        controller->setViewInteractionController(interaction);
    }
}

// The state listeners can't be removed here, since shared_from_this() no longer works in a
// destructor; deactivateController has to do that. The repeating loupe timer needs stopping
// because its weak pointer only makes the callback do nothing, it doesn't end the timer.
MeasureInteractionModeController::~MeasureInteractionModeController() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    stopTimers();
}

// Any missing link in the chain from view controller to state gives null, and the callers then
// treat the state as absent.
std::shared_ptr<ZTXmlStateManager> MeasureInteractionModeController::stateManager() const {
    auto controller = serverRenderedViewController();
    auto view = controller ? controller->serverRenderedView() : nullptr;
    auto framework = view ? view->framework() : nullptr;
    auto state = framework ? framework->state() : nullptr;
    return state ? state->stateManager() : nullptr;
}

// Looked up afresh on each call, so it can differ from _listenedViewPath, the path the handlers
// were registered under.
std::optional<std::string> MeasureInteractionModeController::viewPath() const {
    auto controller = serverRenderedViewController();
    auto view = controller ? controller->serverRenderedView() : nullptr;
    return view ? view->viewTypePath() : std::nullopt;
}

// Built from the view's own GUID, so the cursor is followed per view, unlike the measurement paths
// that views of one kind share. Without a GUID the result is "/ViewList/GUID-/Cursor", which is
// never empty.
std::string MeasureInteractionModeController::cursorPath() const {
    auto controller = serverRenderedViewController();
    auto guid = controller ? controller->viewGuid() : nullptr;
    return format("/ViewList/GUID-%s/Cursor", guid ? guid->stringValue().c_str() : "");
}

// ---- activation

void MeasureInteractionModeController::activateController() {
    InteractionModeController::activateController();
    auto controller = serverRenderedViewController();
    if (auto view = controller ? controller->serverRenderedView() : nullptr) {
        view->addGestureRecognizer(_pointerGestureRecognizer);
        view->addGestureRecognizer(_panOrZoomGestureRecognizer);
    }
    auto center = base::NotificationCenter::defaultCenter();
    // Clears earlier registrations first, so activating twice doesn't make one notification run
    // its handler twice.
    center->removeObserver(this);
    std::weak_ptr<MeasureInteractionModeController> weak =
        std::static_pointer_cast<MeasureInteractionModeController>(shared_from_this());
    // The callbacks hold the mode weakly, so a registration left in the notification center
    // doesn't keep the mode alive.
    center->addObserver(weak, kDeleteSelectedMeasurementNotification, nullptr, [weak](const base::Notification&) {
        if (auto self = weak.lock()) self->deleteSelectedMeasurement();
    });
    center->addObserver(weak, kPlacedMeasurementNotification, nullptr, [weak](const base::Notification& n) {
        if (auto self = weak.lock()) self->placedMeasurement(n);
    });
    // Comes before the loupe is set up, and also reads the current cursor, so _cursorType is known
    // before the first touch.
    addStateListeners();
    setMouseButtonState(0);
    setupLoupeView();
    // A mouse has no touch to show the hint at until its first press: the loupe tells how to begin from the start,
    // in one view only (the first of a split layout's views to enter the mode) until a touch picks another.
    if (_loupeViewController && !loupeOwner().lock()) {
        // An owner that has been destroyed counts as none, because the weak pointer no longer
        // locks; the next mode to activate then takes the loupe here.
        loupeOwner() = std::static_pointer_cast<MeasureInteractionModeController>(shared_from_this());
        _loupeViewController->view()->setHidden(false);
        _loupeViewController->updateMeasurementLabelText(localized("Hold to start measurement"));
        if (auto view = controller ? controller->serverRenderedView() : nullptr)
            _loupeViewController->setFocalPoint(view->bounds().center());
        _loupeViewController->refreshLoupe();
    }
}

void MeasureInteractionModeController::deactivateController() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    removeStateListeners();
    auto controller = serverRenderedViewController();
    if (auto view = controller ? controller->serverRenderedView() : nullptr) {
        view->removeGestureRecognizer(_pointerGestureRecognizer);
        view->removeGestureRecognizer(_panOrZoomGestureRecognizer);
    }
    // The loupe goes before the button is released below, so that release only sends the mouse up
    // and finds no crosshair to update.
    if (_loupeViewController) removeLoupeView();
    // Frees the loupe for the next mode that activates. A mode that isn't the owner must leave the
    // shared pointer alone, or it would take the loupe from the view being measured.
    if (ownsLoupe()) loupeOwner().reset();
    // Must run before the touch points are zeroed: if the button is down, the mouse up is sent at
    // _lastTouchPoint, and after the reset it would land at 0,0.
    setMouseButtonState(0);
    // A touch cut short by a rotation or a mode change must not leave the qualities at the maximum for everyone.
    restoreImageQuality();
    _initialTouchPoint = _lastTouchPoint = _mouseDownPoint = {0, 0};
    // A hold timer still running would otherwise press the button after the mode has been left.
    stopTimers();
    InteractionModeController::deactivateController();
}

// The flag is kept even when there is no loupe yet; setupLoupeView applies it to the one it
// creates.
void MeasureInteractionModeController::setIsAudioVideoVisible(bool visible) {
    _isAudioVideoVisible = visible;
    if (_loupeViewController) _loupeViewController->forceLoupePositionToMiddle(visible);
}

// ---- notifications

void MeasureInteractionModeController::deleteSelectedMeasurement() {
    if (!_didPlaceLastMeasurment) return;
    auto controller = serverRenderedViewController();
    auto input = controller ? controller->viewInteractionController() : nullptr;
    if (!input) return;
    // The key stroke is sent inside a complete pointer visit of its own, enter and move first and
    // leave last, with no button down.
    input->cmdMouseEnter(0, 0, 0, 0);
    input->cmdMouseMove(0, 0, 0, 0);
    input->cmdKeyDown(kDeleteKeyCode, 0);
    input->cmdKeyUp(kDeleteKeyCode, 0);
    input->cmdMouseLeave(0, 0, 0, 0);
}

// Each active mode observes this, so one notification sets the flag on the mode whose view
// controller posted it and clears it on the others. endGesture posts it at the end of every touch,
// including one that was too short to press the button.
void MeasureInteractionModeController::placedMeasurement(const base::Notification& notification) {
    auto controller = serverRenderedViewController();
    _didPlaceLastMeasurment = controller && notification.object.get() == controller.get();
}

// ---- state listeners

void MeasureInteractionModeController::addStateListeners() {
    // Removes what an earlier activation registered, using the stored paths, so no handler is
    // registered twice.
    removeStateListeners();
    auto manager = stateManager();
    if (!manager) return;
    auto self = shared_from_this();
    // The manager and the paths are remembered because removal must name the same ones, even if
    // the view reports another path by then. The manager is held weakly, so listening doesn't
    // prolong its life.
    _listenerStateManager = manager;
    if (auto vp = viewPath()) {
        _listenedViewPath = vp;
        // The point measurement is a single value and uses a value handler; the line, region and
        // angle are subtrees, so they listen for changed children.
        manager->addValueChangedHandler(join(*vp, kPointValueSuffix), self, pointValueSelector());
        manager->addChildChangedHandler(join(*vp, kLinearSuffix), self, linearSelector());
        manager->addChildChangedHandler(join(*vp, kROISuffix), self, roiSelector());
        manager->addChildChangedHandler(join(*vp, kAngleSuffix), self, angleSelector());
        manager->addValueChangedHandler(*vp + kAnnotationTypeSuffix, self, annotationTypeSelector());
    }
    _listenedCursorPath = cursorPath();
    manager->addValueChangedHandler(_listenedCursorPath, self, cursorSelector());
    // The handler only reports later changes, so the cursor in force now has to be read once here.
    _cursorType = manager->getValue(_listenedCursorPath).value_or(std::string());
}

void MeasureInteractionModeController::removeStateListeners() {
    // If the manager is already gone there is nothing to unregister, and only the stored paths are
    // cleared. Calling this without listeners is harmless.
    if (auto manager = _listenerStateManager.lock()) {
        auto self = shared_from_this();
        if (_listenedViewPath) {
            const auto& vp = *_listenedViewPath;
            manager->removeValueChangedHandler(join(vp, kPointValueSuffix), self, pointValueSelector());
            manager->removeChildChangedHandler(join(vp, kLinearSuffix), self, linearSelector());
            manager->removeChildChangedHandler(join(vp, kROISuffix), self, roiSelector());
            manager->removeChildChangedHandler(join(vp, kAngleSuffix), self, angleSelector());
            manager->removeValueChangedHandler(vp + kAnnotationTypeSuffix, self, annotationTypeSelector());
        }
        if (!_listenedCursorPath.empty()) manager->removeValueChangedHandler(_listenedCursorPath, self, cursorSelector());
    }
    _listenerStateManager.reset();
    _listenedViewPath.reset();
    _listenedCursorPath.clear();
}

// Gives no value when the manager, path, subtree or child is missing. Text is read up to the first
// character that can't belong to a number, and text that doesn't start with a number gives 0.
std::optional<float> MeasureInteractionModeController::measurementValue(const std::string& subtree,
                                                                        const std::string& child) const {
    auto manager = stateManager();
    auto vp = viewPath();
    if (!manager || !vp) return std::nullopt;
    auto tree = manager->getTree(join(*vp, subtree.c_str()), false);
    if (!tree) return std::nullopt;
    auto text = tree->getText(child);
    if (!text) return std::nullopt;
    return std::strtof(text->c_str(), nullptr);
}

// A Length of 12.5 with the unit "mm" gives "12.50mm". A missing Length shows as 0.00 and a
// missing unit as nothing; only a missing subtree gives no label, which leaves the loupe's text as
// it was.
std::optional<std::string> MeasureInteractionModeController::linearLabel() const {
    auto manager = stateManager();
    auto vp = viewPath();
    auto tree = manager && vp ? manager->getTree(join(*vp, kLinearSuffix), false) : nullptr;
    if (!tree) return std::nullopt;
    const float length = measurementValue(kLinearSuffix, "Length").value_or(0.0f);
    const auto unit = tree->getText("UnitOfMeasure").value_or(std::string());
    return format("%.2f%s", static_cast<double>(length), unit.c_str());
}

std::optional<std::string> MeasureInteractionModeController::roiLabel() const {
    auto manager = stateManager();
    auto vp = viewPath();
    auto tree = manager && vp ? manager->getTree(join(*vp, kROISuffix), false) : nullptr;
    if (!tree) return std::nullopt;
    const auto value = [&](const char* child) {
        return static_cast<double>(measurementValue(kROISuffix, child).value_or(0.0f));
    };
    const auto unit = tree->getText("UnitOfMeasure").value_or(std::string());
    // With a mean of 10.5, a deviation of 2.25, an area of 40 and the unit "mm", the untranslated
    // text is "Mean: 10.500", "Std. Dev.: 2.250" and "Area: 40.00mm²" on three lines. The unit
    // applies to the area alone.
    return format("%s: %.3f\n%s: %.3f\n%s: %.2f%s²", localized("Mean").c_str(), value("Mean"),
                  localized("Std. Dev.").c_str(), value("StdDev"), localized("Area").c_str(), value("Area"),
                  unit.c_str());
}

std::optional<std::string> MeasureInteractionModeController::angleLabel() const {
    auto manager = stateManager();
    auto vp = viewPath();
    auto tree = manager && vp ? manager->getTree(join(*vp, kAngleSuffix), false) : nullptr;
    if (!tree) return std::nullopt;
    return format("%s: %.2f", localized("Angle").c_str(),
                  static_cast<double>(measurementValue(kAngleSuffix, "Value").value_or(0.0f)));
}

// One owner for the whole process, returned by reference so that callers can assign it. Being
// weak, it never keeps a mode alive.
std::weak_ptr<MeasureInteractionModeController>& MeasureInteractionModeController::loupeOwner() {
    static std::weak_ptr<MeasureInteractionModeController> owner;
    return owner;
}

bool MeasureInteractionModeController::ownsLoupe() const {
    auto owner = loupeOwner().lock();
    return owner && owner.get() == this;
}

void MeasureInteractionModeController::takeLoupe() {
    auto previous = loupeOwner().lock();
    if (previous.get() == this) return;
    // The previous owner's loupe is hidden but not removed, so a later touch on that view can show
    // it again without setting it up anew.
    if (previous && previous->_loupeViewController) previous->_loupeViewController->hideLoupeAndResetPosition();
    loupeOwner() = std::static_pointer_cast<MeasureInteractionModeController>(shared_from_this());
}

// Views of one kind share their measurement paths: only the view being measured reads them into its loupe.
void MeasureInteractionModeController::measurementPointValueChanged(const Args& args) {
    if (!ownsLoupe()) return;
    if (_loupeViewController && args)
        _loupeViewController->updateMeasurementLabelText(args->getNewValue().value_or(std::string()));
}

// The changed value itself is ignored: the label needs both the length and the unit, so
// linearLabel reads the whole subtree again.
void MeasureInteractionModeController::measurementLinearChanged(const Args&) {
    if (!ownsLoupe()) return;
    if (auto label = linearLabel(); label && _loupeViewController)
        _loupeViewController->updateMeasurementLabelText(*label);
}

void MeasureInteractionModeController::measurementROIChanged(const Args&) {
    if (!ownsLoupe()) return;
    // The 3 is the number of lines roiLabel builds, so the two must change together.
    if (auto label = roiLabel(); label && _loupeViewController)
        _loupeViewController->updateMultiLineMeasurementLabelText(*label, 3);
}

void MeasureInteractionModeController::measurementAngleChanged(const Args&) {
    if (!ownsLoupe()) return;
    if (auto label = angleLabel(); label && _loupeViewController)
        _loupeViewController->updateMeasurementLabelText(*label);
}

// Not limited to the loupe's owner, so each active mode that sees the change posts it with itself
// as the sender. A missing value is posted as an empty string.
void MeasureInteractionModeController::annotationTypeChanged(const Args& args) {
    base::Dictionary info;
    info.set(kMeasureUserInfoKey, args ? args->getNewValue().value_or(std::string()) : std::string());
    base::NotificationCenter::defaultCenter()->postNotification(kChangeMeasurementToolNotification,
                                                                shared_from_this(), std::move(info));
}

// Read from the state when the hold ends rather than cached, so a tool changed in mid-touch still
// counts. Without a manager, path or value it is false, and the press then waits for a move.
bool MeasureInteractionModeController::placesPoints() const {
    auto manager = stateManager();
    auto vp = viewPath();
    return manager && vp && manager->getValue(*vp + kAnnotationTypeSuffix) == std::optional<std::string>("PointMeasurement");
}

bool MeasureInteractionModeController::isHandCursor() const {
    return _cursorType == "OpenHand" || _cursorType == "PointedHand";
}

// The type is recorded even during a press, but the crosshair keeps its pressed state;
// setMouseButtonState picks the new look when the button goes up.
void MeasureInteractionModeController::cursorChanged(const Args& args) {
    _cursorType = args ? args->getNewValue().value_or(std::string()) : std::string();
    if (_mouseButtonState == 0 && _loupeViewController) _loupeViewController->setCrosshairState(isHandCursor() ? 1 : 0);
}

// ---- pointer

void MeasureInteractionModeController::pointerEventOccured(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    if (recognizer != _pointerGestureRecognizer)
        throw base::Exception(base::NSInternalInconsistencyException,
                              "Invalid parameter not satisfying: gestureRecognizer == self.pointerGestureRecognizer");
    auto controller = serverRenderedViewController();
    auto input = controller ? controller->viewInteractionController() : nullptr;
    const auto location = _pointerGestureRecognizer->location();
    switch (recognizer->state()) {
        case State::Began: {
            auto session = controller ? controller->imagingService() : nullptr;
            if (auto delegate = session ? session->delegate() : nullptr) delegate->closeImageViewerMenuAndStudyBrowser();
            // Comes before the loupe is shown, so the loupe of the view measured before is hidden
            // first and the label handlers start to accept values for this one.
            takeLoupe();
            if (_loupeViewController) {
                _loupeViewController->view()->setHidden(false);
                _loupeViewController->updateMeasurementLabelText(localized("Hold to start measurement"));
            }
            setImageQualityToMaximum();
            _initialTouchPoint = _lastTouchPoint = _mouseDownPoint = location;
            if (input) {
                input->cmdMouseEnter(cut(location.x), cut(location.y), 0, 0);
                input->cmdMouseMove(cut(location.x), cut(location.y), 0, 0);
            }
            if (_loupeRefreshTimer) _loupeRefreshTimer->invalidate();
            std::weak_ptr<MeasureInteractionModeController> weak =
                std::static_pointer_cast<MeasureInteractionModeController>(shared_from_this());
            // At 0.025 seconds this asks for about 40 refreshes a second. It runs on time and not
            // on moves, so the picture in the loupe is also renewed while the finger rests.
            _loupeRefreshTimer = base::Timer::scheduledTimer(kLoupeRefreshInterval, true, [weak](base::Timer&) {
                if (auto self = weak.lock()) self->loupeRefreshTimerFired();
            });
            restartHoldTimer();
            break;
        }
        case State::Changed:
            _lastTouchPoint = location;
            if (_mouseButtonState == 0) {
                // While the button is up, the press point follows the finger and the hold starts
                // over. A touch at 0 seconds that moves at 0.4 presses at 0.9 at the earliest, at
                // the place it moved to.
                _mouseDownPoint = _lastTouchPoint;
                restartHoldTimer();
            } else if (_buttonDownPending && (cut(location.x) != cut(_mouseDownPoint.x) ||
                                              cut(location.y) != cut(_mouseDownPoint.y))) {
                // The measurement starts with the first move after the hold.
                _buttonDownPending = false;
                // The press goes to the point that was held, not to where the finger is now. After
                // a hold at x 100.2, a move to 100.9 still cuts to 100 and sends no press; at
                // 101.1 the press goes out at 100, and the move below then drags to 101.
                if (input) input->cmdMouseDown(cut(_mouseDownPoint.x), cut(_mouseDownPoint.y), 1, 0);
            }
            // While the press is pending, _mouseButtonState is already 1, but the server hasn't
            // seen a button go down, so the move is reported with button 0.
            if (input)
                input->cmdMouseMove(cut(_lastTouchPoint.x), cut(_lastTouchPoint.y),
                                    _buttonDownPending ? 0 : static_cast<std::int64_t>(_mouseButtonState), 0);
            break;
        case State::Ended:
            stopTimers();
            // The release has to reach the server before the leave that endGesture sends. The
            // second release inside endGesture then does nothing, as the state is already 0.
            setMouseButtonState(0);
            endGesture();
            restoreImageQuality();
            if (_loupeViewController) _loupeViewController->hideLoupeAndResetPosition();
            break;
        // Every other state, a cancelled touch among them, also releases the button and gives the
        // qualities back.
        default:
            setMouseButtonState(0);
            endGesture();
            restoreImageQuality();
            stopTimers();
    }
}

void MeasureInteractionModeController::endGesture() {
    setMouseButtonState(0);
    auto controller = serverRenderedViewController();
    if (auto input = controller ? controller->viewInteractionController() : nullptr) input->cmdMouseLeave(0, 0, 0, 0);
    // The view controller is the sender, which placedMeasurement compares with its own to learn
    // whether the touch was on its view.
    base::NotificationCenter::defaultCenter()->postNotification(kPlacedMeasurementNotification, controller);
}

// The running timer must be invalidated before it is replaced, or it would still fire at its old
// time and press while the finger is moving.
void MeasureInteractionModeController::restartHoldTimer() {
    if (_mouseRefreshTimer) _mouseRefreshTimer->invalidate();
    std::weak_ptr<MeasureInteractionModeController> weak =
        std::static_pointer_cast<MeasureInteractionModeController>(shared_from_this());
    _mouseRefreshTimer = base::Timer::scheduledTimer(kHoldInterval, false, [weak](base::Timer&) {
        if (auto self = weak.lock()) self->mouseButtonTimerFired();
    });
}

void MeasureInteractionModeController::stopTimers() {
    if (_loupeRefreshTimer) _loupeRefreshTimer->invalidate();
    if (_mouseRefreshTimer) _mouseRefreshTimer->invalidate();
    _loupeRefreshTimer.reset();
    _mouseRefreshTimer.reset();
}

void MeasureInteractionModeController::mouseButtonTimerFired() {
    setMouseButtonState(1);
    if (_mouseRefreshTimer) _mouseRefreshTimer->invalidate();
    _mouseRefreshTimer.reset();
}

void MeasureInteractionModeController::loupeRefreshTimerFired() {
    if (!_loupeViewController) return;
    // Takes the latest touch point, so several moves between two ticks cost only one refresh.
    _loupeViewController->setFocalPoint(_lastTouchPoint);
    _loupeViewController->refreshLoupe();
}

void MeasureInteractionModeController::setMouseButtonState(std::uint64_t state) {
    // Only a change of state sends anything, so callers may ask for a release more than once
    // without a second mouse up reaching the server.
    if (state == _mouseButtonState) return;
    _mouseButtonState = state;
    auto controller = serverRenderedViewController();
    auto input = controller ? controller->viewInteractionController() : nullptr;
    if (state == 1) {
        // A press released where it went down would leave a measurement of nothing (a line of 0 mm): the button
        // waits for the first move, except to grab a handle (selecting its measurement) or to place a point.
        _buttonDownPending = !isHandCursor() && !placesPoints();
        // _lastTouchPoint equals _mouseDownPoint here, since both follow the finger while the
        // button is up; an immediate press and a delayed one thus start at the held point.
        if (input && !_buttonDownPending) input->cmdMouseDown(cut(_lastTouchPoint.x), cut(_lastTouchPoint.y), 1, 0);
        if (_loupeViewController) {
            _loupeViewController->updateMeasurementLabelText(std::string());
            _loupeViewController->setCrosshairState(2);
        }
    } else {
        // A press that is still pending was never sent, so its release is left out too: holding
        // and lifting with the line tool sends neither. The flag must be read here before the next
        // line clears it.
        if (input && !_buttonDownPending) input->cmdMouseUp(cut(_lastTouchPoint.x), cut(_lastTouchPoint.y), 0, 0);
        _buttonDownPending = false;
        // The crosshair has three states as used here: 2 while pressed, 1 over a handle and 0
        // otherwise.
        if (_loupeViewController) _loupeViewController->setCrosshairState(isHandCursor() ? 1 : 0);
    }
}

// ---- image quality

void MeasureInteractionModeController::setImageQualityToMaximum() {
    auto controller = serverRenderedViewController();
    auto session = controller ? controller->imagingService() : nullptr;
    auto model = session ? session->qualityModel() : nullptr;
    if (!model) return;
    // A touch that began before the last one ended keeps the qualities saved first.
    if (!_qualitySaved) {
        // With a full quality of 70, an interactive one of 40 and a highest of 100, both go to 100
        // and later return to 70 and 40. Saving again during the touch would record 100 twice and
        // lose the real values.
        _savedJpegQuality = model->fullQuality();
        _savedInteractiveQuality = model->interactiveQuality();
        _qualitySaved = true;
    }
    const auto highest = model->highestJpegQuality();
    model->setFullQuality(highest);
    model->setInteractiveQuality(highest);
}

void MeasureInteractionModeController::restoreImageQuality() {
    if (!_qualitySaved) return;
    // Cleared before the model is looked up, so if the model is gone the saved values are dropped
    // and not written to some later one. It also makes a repeated call harmless.
    _qualitySaved = false;
    auto controller = serverRenderedViewController();
    auto session = controller ? controller->imagingService() : nullptr;
    auto model = session ? session->qualityModel() : nullptr;
    if (!model) return;
    model->setFullQuality(_savedJpegQuality);
    model->setInteractiveQuality(_savedInteractiveQuality);
}

// ---- loupe

void MeasureInteractionModeController::setupLoupeView() {
    auto controller = serverRenderedViewController();
    auto view = controller ? controller->serverRenderedView() : nullptr;
    if (!view) return;
    // A loupe left from an earlier activation is taken down first, so the view never holds two.
    if (_loupeViewController) removeLoupeView();
    _loupeViewController = LoupeViewController::create();
    controller->addChildViewController(_loupeViewController);
    auto loupe = _loupeViewController->view();
    // Hidden before it joins the view, so it stays out of sight until activation or a touch shows
    // it.
    loupe->setHidden(true);
    view->addSubview(loupe);
    // Off screen the loupe lays itself out now; in a window the move into it already did.
    if (!_loupeViewController->isVisible()) {
        _loupeViewController->beginAppearanceTransition(true, false);
        _loupeViewController->endAppearanceTransition();
    }
    _loupeViewController->didMoveToParentViewController(controller);
    // Passes on a panel state that was set while there was no loupe to receive it.
    _loupeViewController->forceLoupePositionToMiddle(_isAudioVideoVisible);
}

void MeasureInteractionModeController::removeLoupeView() {
    if (!_loupeViewController) return;
    if (_loupeViewController->isViewLoaded()) _loupeViewController->view()->removeFromSuperview();
    _loupeViewController->willMoveToParentViewController(nullptr);
    _loupeViewController->removeFromParentViewController();
    // Once this is null, the state handlers, the refresh timer and the button code skip their
    // loupe work until setupLoupeView makes another.
    _loupeViewController.reset();
}

}  // namespace orvix
