#pragma once
// The measuring mode of a server-rendered view: one finger is a remote mouse that places and drags the server's
// measurements, two fingers still pan or zoom. Touching shows the loupe ("Hold to start measurement") and sends an
// entry and a move; the button goes down only after the finger has stayed still for kHoldInterval (counted from the
// touch or its last move), after which moves drag with button 1 (the button goes down with the first of them, so
// that a press released where it went down places no empty line; over a handle or with the point tool it goes
// down at once); lifting releases, leaves and posts "com.tovanelabs.orvix.PlacedMeasurement". The loupe shows its
// hint from the mode's activation on, before any press. While a finger is down both of the session's image qualities are at
// their highest and the loupe is refreshed every kLoupeRefreshInterval; the qualities in force before go back at
// the end of the touch, also when it is cancelled or the mode is deactivated in the middle of it.
//
// The one-finger recogniser waits for the two-finger one to fail (its window is kTwoFingerWindow), so a second
// finger landing in time makes a pan or zoom and no pointer input at all.
//
// Of the views in the mode (a split layout's), one shows the loupe: the first to enter the mode, until a touch on
// another view hands it over (the first view's loupe then hides); the others ignore the measurement subtrees, which
// views of one kind share.
//
// While active the mode follows the view's measurement subtrees (the loupe's label), its annotation type (posted as
// "com.tovanelabs.orvix.ChangeMeasurementTool" with {"Measure": type}) and its cursor (a hand over a handle turns
// the crosshair yellow while the button is up).
//
// Main thread only; the view controller is held weakly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Viewer/InteractionModeController.h"
#include "platform/graphics/Geometry.h"

namespace base {
class Timer;
struct Notification;
}  // namespace base
namespace ui {
class GestureRecognizer;
}

namespace zentile {
class ZTValueChangedEventArgs;
class ZTXmlStateManager;
}  // namespace zentile

namespace orvix {

class LoupeViewController;
class OrvixPanOrZoomGestureListener;
class TOVGenericGestureRecognizer;
class TOVPointerGestureRecognizer;

inline constexpr const char* kPlacedMeasurementNotification = "com.tovanelabs.orvix.PlacedMeasurement";
inline constexpr const char* kDeleteSelectedMeasurementNotification = "com.tovanelabs.orvix.DeleteSelectedMeasurement";
inline constexpr const char* kChangeMeasurementToolNotification = "com.tovanelabs.orvix.ChangeMeasurementTool";
inline constexpr const char* kMeasureUserInfoKey = "Measure";

class MeasureInteractionModeController : public InteractionModeController {
public:
    static constexpr double kHoldInterval = 0.5;
    static constexpr double kLoupeRefreshInterval = 0.025;
    static constexpr double kTwoFingerWindow = 0.1;

    // initWithServerRenderedViewController:
    static std::shared_ptr<MeasureInteractionModeController> create(
        const std::shared_ptr<ServerRenderedViewController>& controller);
    // Registers the mode, after the navigate mode (InteractionModeRegistry).
    static void registerMode();
    ~MeasureInteractionModeController() override;

    void activateController() override;
    void deactivateController() override;

    bool isAudioVideoVisible() const { return _isAudioVideoVisible; }
    // The loupe keeps to the middle while the audio-video panel is shown.
    void setIsAudioVideoVisible(bool visible) override;
    bool didPlaceLastMeasurment() const { return _didPlaceLastMeasurment; }

    // Key 46 through the view, only when the viewer's last measurement was placed on this view.
    void deleteSelectedMeasurement();
    void placedMeasurement(const base::Notification& notification);

    // The pointer recogniser's action.
    void pointerEventOccured(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    void mouseButtonTimerFired();
    void loupeRefreshTimerFired();
    std::uint64_t mouseButtonState() const { return _mouseButtonState; }
    void setMouseButtonState(std::uint64_t state);

    void setImageQualityToMaximum();
    void restoreImageQuality();

    void setupLoupeView();
    void removeLoupeView();
    // Whether this mode's view is the one measured: of the views in the mode, only it shows a loupe and reads the
    // measurement subtrees into it. A touch on another view hands the loupe over.
    bool ownsLoupe() const;

    // State handlers.
    void measurementPointValueChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void measurementLinearChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void measurementROIChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void measurementAngleChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void annotationTypeChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);
    void cursorChanged(const std::shared_ptr<zentile::ZTValueChangedEventArgs>& args);

    // The label texts of the measurement subtrees (none while the subtree is missing).
    std::optional<std::string> linearLabel() const;
    std::optional<std::string> roiLabel() const;
    std::optional<std::string> angleLabel() const;

    const std::string& cursorType() const { return _cursorType; }
    // "OpenHand" or "PointedHand".
    bool isHandCursor() const;
    // The view's annotation type is the point measurement, which a press without a move places.
    bool placesPoints() const;

    const std::shared_ptr<TOVPointerGestureRecognizer>& pointerGestureRecognizer() const {
        return _pointerGestureRecognizer;
    }
    const std::shared_ptr<TOVGenericGestureRecognizer>& panOrZoomGestureRecognizer() const {
        return _panOrZoomGestureRecognizer;
    }
    const std::shared_ptr<OrvixPanOrZoomGestureListener>& panOrZoomGestureListener() const {
        return _panOrZoomGestureListener;
    }
    const std::shared_ptr<LoupeViewController>& loupeViewController() const { return _loupeViewController; }
    const std::shared_ptr<base::Timer>& loupeRefreshTimer() const { return _loupeRefreshTimer; }
    const std::shared_ptr<base::Timer>& mouseRefreshTimer() const { return _mouseRefreshTimer; }
    ui::Point initialTouchPoint() const { return _initialTouchPoint; }
    ui::Point lastTouchPoint() const { return _lastTouchPoint; }
    ui::Point mouseDownPoint() const { return _mouseDownPoint; }

private:
    static std::weak_ptr<MeasureInteractionModeController>& loupeOwner();
    void takeLoupe();
    MeasureInteractionModeController() = default;
    void initMeasureMode();
    std::shared_ptr<zentile::ZTXmlStateManager> stateManager() const;
    std::optional<std::string> viewPath() const;
    std::string cursorPath() const;
    void addStateListeners();
    void removeStateListeners();
    void restartHoldTimer();
    void stopTimers();
    void endGesture();
    std::optional<float> measurementValue(const std::string& subtree, const std::string& child) const;

    bool _isAudioVideoVisible = false;
    bool _didPlaceLastMeasurment = false;
    bool _qualitySaved = false;
    bool _buttonDownPending = false;  // the hold is over, the button goes down with the first move
    std::shared_ptr<TOVPointerGestureRecognizer> _pointerGestureRecognizer;
    std::shared_ptr<OrvixPanOrZoomGestureListener> _panOrZoomGestureListener;
    std::shared_ptr<TOVGenericGestureRecognizer> _panOrZoomGestureRecognizer;
    std::uint64_t _mouseButtonState = 0;
    std::shared_ptr<LoupeViewController> _loupeViewController;
    std::shared_ptr<base::Timer> _loupeRefreshTimer;
    std::shared_ptr<base::Timer> _mouseRefreshTimer;
    std::string _cursorType;
    std::int64_t _savedJpegQuality = 0;
    std::int64_t _savedInteractiveQuality = 0;
    ui::Point _initialTouchPoint, _lastTouchPoint, _mouseDownPoint;

    std::weak_ptr<zentile::ZTXmlStateManager> _listenerStateManager;
    std::optional<std::string> _listenedViewPath;
    std::string _listenedCursorPath;
};

}  // namespace orvix
