#pragma once
// The cine screen: a child screen over the viewer that plays, as a loop, the frames the server generates for the
// imaging session. It owns the framework's cine view and cine controller (made when the view loads; the
// controller asks the server for the cine then, and the cine goes when the controller does) and drives them from
// a toolbar (play/pause, a frame slider, an fps button that opens the controls popover, close), a buffering
// label, and touches on the cine view: one finger drags through the frames, two fingers, a pinch or a tap then
// drag close the screen, a tap closes the viewer's menu. The screen itself sends nothing to the server.
//
// Playback: a new controller is paused. What the user asked for last (`actionWhenBufferingCompletes`, forward at
// start) is entered once every frame is buffered; pause and the slider arm "stay paused", play arms the chosen
// direction. Leaving the screen, by any of its closing paths, pauses the cine, so a playing controller (which its
// display link keeps alive) goes with the screen. The delegate hears of each close once.
//
// Main thread only. The imaging session and the delegate are held weakly; the outlets belong to the root view.
#include <cstdint>
#include <memory>

#include "Zentile/Cine/ZTCineViewDelegate.h"
#include "Zentile/Cine/ZTCinematicControllerDelegate.h"
#include "Orvix/Viewer/OrvixCineControlsPopoverViewController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/ViewController.h"

namespace base {
struct Notification;
}
namespace ui {
class Button;
class Label;
class PanGestureRecognizer;
class PinchGestureRecognizer;
class Slider;
class TapGestureRecognizer;
}  // namespace ui

namespace zentile {
class ZTCineView;
class ZTCinematicController;
}  // namespace zentile

namespace orvix {

class ImagingServiceController;
class Server;
class TOVTapAndPanGestureRecognizer;

class OrvixCineViewControllerDelegate {
public:
    virtual ~OrvixCineViewControllerDelegate() = default;
    // The screen has removed itself from its parent.
    virtual void cineViewControllerWasDismissed() = 0;
};

class OrvixCineViewController : public ui::ViewController,
                                public OrvixCineControllerPopoverDelegate,
                                public zentile::ZTCinematicControllerDelegate,
                                public zentile::ZTCineViewDelegate,
                                public ui::GestureRecognizerDelegate,
                                public ui::PopoverPresentationControllerDelegate {
public:
    static constexpr double kToolbarHeight = 44;

    // initWithClientEngine:server:andViewBounds: (the server is not used).
    static std::shared_ptr<OrvixCineViewController> create(
        const std::shared_ptr<ImagingServiceController>& clientEngine, const std::shared_ptr<Server>& server,
        const ui::Rect& viewBounds);
    ~OrvixCineViewController() override;

    // Removes the screen from its parent and tells the delegate (once per close).
    void closeCine();

    // ---- toolbar actions
    void playPauseButtonPressed(std::shared_ptr<base::Object> sender);
    void closeButtonPressed(std::shared_ptr<base::Object> sender);
    void fpsButtonWasPressed(std::shared_ptr<base::Object> sender);
    void sliceScrollSliderChanged(std::shared_ptr<base::Object> sender);
    void sliceScrollInteractionBegan(std::shared_ptr<base::Object> sender);
    void sliceScrollInteractionEnded(std::shared_ptr<base::Object> sender);

    // ---- gesture actions
    void scroll(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    void zoom(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    void tapAndPan(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    void tap(const std::shared_ptr<ui::GestureRecognizer>& recognizer);

    // ---- OrvixCineControllerPopoverDelegate
    void playbackRateChanged(float secondsPerFrame) override;
    void reverseSwitchChanged(bool reversed) override;

    // ---- ZTCinematicControllerDelegate
    void stateChanged() override {}
    void frameDeltaTChanged() override {}
    void framePeriodChanged() override {}
    void framePeriodFactorChanged() override {}
    void frameCountChanged(std::int64_t) override {}
    void maxFrameCountChanged() override;
    void validFramesChanged() override {}
    void framesReceived(std::int64_t fetchedCount) override;
    void frameDiscarded() override {}
    void currentFrameIndexChanged() override;
    void playbackStateChanged() override;
    void presentationFramesPerSecondChanged() override {}

    // ---- ZTCineViewDelegate
    void cineViewSingleTouch() override {}

    // ---- popover presentation
    ui::ModalPresentationStyle adaptivePresentationStyleForPresentationController(
        ui::PopoverPresentationController& controller, const ui::TraitCollection& traits) override;

    void applicationDidEnterBackgroundNotification(const base::Notification& notification);
    void updateBufferCount();

    // ---- view controller
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewWillTransitionToSize(const ui::Size& size,
                                  const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    void willMoveToParentViewController(const std::shared_ptr<ui::ViewController>& parent) override;
    void didReceiveMemoryWarning() override;
    bool isKindOfClassNamed(std::string_view name) const override;

    // ---- properties
    std::shared_ptr<ui::View> cineToolbar() const { return _cineToolbar.lock(); }
    std::shared_ptr<ui::Button> playPauseButton() const { return _playPauseButton.lock(); }
    std::shared_ptr<ui::Slider> sliceScrollSlider() const { return _sliceScrollSlider.lock(); }
    std::shared_ptr<ui::Button> fpsButton() const { return _fpsButton.lock(); }
    std::shared_ptr<ui::Button> closeButton() const { return _closeButton.lock(); }
    std::shared_ptr<ui::Label> bufferLabel() const { return _bufferLabel.lock(); }
    std::shared_ptr<ImagingServiceController> imagingServiceController() const {
        return _imagingServiceController.lock();
    }
    const std::shared_ptr<OrvixCineControlsPopoverViewController>& cineControls() const { return _cineControls; }
    const std::shared_ptr<ui::PopoverPresentationController>& popoverPresentationControllerForControls() const {
        return _popoverPresentationController;
    }
    const std::shared_ptr<zentile::ZTCinematicController>& cineController() const { return _cineController; }
    const std::shared_ptr<zentile::ZTCineView>& cineView() const { return _cineView; }
    std::int64_t actionWhenBufferingCompletes() const { return _actionWhenBufferingCompletes; }
    const std::shared_ptr<ui::PanGestureRecognizer>& sliceScrollGestureRecognizer() const {
        return _sliceScrollGestureRecognizer;
    }
    const std::shared_ptr<ui::PinchGestureRecognizer>& zoomGestureRecognizer() const { return _zoomGestureRecognizer; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const { return _tapGestureRecognizer; }
    const std::shared_ptr<TOVTapAndPanGestureRecognizer>& windowLevelGestureRecognizer() const {
        return _windowLevelGestureRecognizer;
    }
    ui::Point startSliceScrollLocation() const { return _startSliceScrollLocation; }
    ui::Rect viewBounds() const { return _viewBounds; }
    std::int64_t bufferTotalCount() const { return _bufferTotalCount; }
    std::int64_t bufferReceivedCount() const { return _bufferReceivedCount; }
    std::int64_t startCurrentSliceIndex() const { return _startCurrentSliceIndex; }
    bool sliceScrollSliderTouchActive() const { return _sliceScrollSliderTouchActive; }
    std::shared_ptr<OrvixCineViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixCineViewControllerDelegate> delegate) { _delegate = std::move(delegate); }

private:
    OrvixCineViewController() = default;
    void initWithClientEngine(const std::shared_ptr<ImagingServiceController>& clientEngine,
                              const ui::Rect& viewBounds);
    // Playback in the popover's direction, armed for the end of buffering too.
    void setPlaybackDirection();
    std::shared_ptr<OrvixCineViewController> self();

    std::weak_ptr<ui::View> _cineToolbar;
    std::weak_ptr<ui::Button> _playPauseButton;
    std::weak_ptr<ui::Slider> _sliceScrollSlider;
    std::weak_ptr<ui::Button> _fpsButton;
    std::weak_ptr<ui::Button> _closeButton;
    std::weak_ptr<ui::Label> _bufferLabel;
    std::weak_ptr<ImagingServiceController> _imagingServiceController;
    std::shared_ptr<OrvixCineControlsPopoverViewController> _cineControls;
    std::shared_ptr<ui::PopoverPresentationController> _popoverPresentationController;
    std::shared_ptr<zentile::ZTCinematicController> _cineController;
    std::shared_ptr<zentile::ZTCineView> _cineView;
    std::int64_t _actionWhenBufferingCompletes = 0;
    std::shared_ptr<ui::PanGestureRecognizer> _sliceScrollGestureRecognizer;
    std::shared_ptr<ui::PinchGestureRecognizer> _zoomGestureRecognizer;
    std::shared_ptr<ui::TapGestureRecognizer> _tapGestureRecognizer;
    std::shared_ptr<TOVTapAndPanGestureRecognizer> _windowLevelGestureRecognizer;
    ui::Point _startSliceScrollLocation;
    ui::Rect _viewBounds;
    std::int64_t _bufferTotalCount = 0;
    std::int64_t _bufferReceivedCount = 0;
    std::int64_t _startCurrentSliceIndex = 0;
    bool _sliceScrollSliderTouchActive = false;
    std::weak_ptr<OrvixCineViewControllerDelegate> _delegate;
    // Set by closeCine until the screen is given a parent again: a gesture that goes on changing closes once.
    bool _closed = false;
};

}  // namespace orvix
