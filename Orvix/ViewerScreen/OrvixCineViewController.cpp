/*
 * Plays image frames as cine, with a play button, a frame slider, a direction switch and a rate
 * control. User input goes from the controls and gestures to the cine controller, and its reports
 * come back through the callbacks near the end, which move the slider, the button title and the
 * buffering text. The two sides share the received and total frame counts and the action to take
 * once buffering completes, which both playing and pausing must record. Creation comes first, then
 * loadView builds the controls, and viewDidLoad adds the cine view and its controller. Several
 * gestures and a size change leave cine through one closing routine.
 */
#include "Orvix/ViewerScreen/OrvixCineViewController.h"

#include <cmath>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Zentile/Cine/ZTCineView.h"
#include "Zentile/Cine/ZTCinematicController.h"
#include "Orvix/GestureManagement/TOVTapAndPanGestureRecognizer.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Selector.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace orvix {

using namespace zentile;

namespace {

// The English text is itself the lookup key, so changing a literal here also changes which
// translation is looked up.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr double kMargin = 8;
constexpr double kButtonWidth = 60;

}  // namespace

// Built in two steps because the initialiser calls self(), and shared_from_this() works only once
// a shared_ptr owns the object.
std::shared_ptr<OrvixCineViewController> OrvixCineViewController::create(
    const std::shared_ptr<ImagingServiceController>& clientEngine, const std::shared_ptr<Server>&,
    const ui::Rect& viewBounds) {
    auto controller = std::shared_ptr<OrvixCineViewController>(new OrvixCineViewController);
    controller->initWithClientEngine(clientEngine, viewBounds);
    return controller;
}

std::shared_ptr<OrvixCineViewController> OrvixCineViewController::self() {
    return std::static_pointer_cast<OrvixCineViewController>(shared_from_this());
}

void OrvixCineViewController::initWithClientEngine(const std::shared_ptr<ImagingServiceController>& clientEngine,
                                                   const ui::Rect& viewBounds) {
    _imagingServiceController = clientEngine;
    _bufferTotalCount = 0;
    _bufferReceivedCount = 0;
    _viewBounds = viewBounds;
    // Playback starts forward by itself when the last frame arrives, unless the user pauses or
    // chooses reverse before then.
    _actionWhenBufferingCompletes = ZTCinePlaybackStateForward;

    auto target = self();
    // The recognizers are made here but do nothing until viewDidLoad attaches them to the cine
    // view.
    _sliceScrollGestureRecognizer =
        ui::PanGestureRecognizer::create(target, base::Selector(&OrvixCineViewController::scroll, "scroll:"));
    _zoomGestureRecognizer =
        ui::PinchGestureRecognizer::create(target, base::Selector(&OrvixCineViewController::zoom, "zoom:"));
    _windowLevelGestureRecognizer = TOVTapAndPanGestureRecognizer::create(
        target, base::Selector(&OrvixCineViewController::tapAndPan, "tapAndPan:"));
    _tapGestureRecognizer =
        ui::TapGestureRecognizer::create(target, base::Selector(&OrvixCineViewController::tap, "tap:"));

    _cineControls = OrvixCineControlsPopoverViewController::create();
    _cineControls->setDelegate(target);

    _sliceScrollSliderTouchActive = false;
    setTitle(localized("Cine"));

    // The handler captures a weak pointer, so the notification centre does not keep the screen
    // alive and a late notification finds nothing to act on.
    std::weak_ptr<OrvixCineViewController> weak = target;
    base::NotificationCenter::defaultCenter()->addObserver(
        weak, ui::ApplicationDidEnterBackgroundNotification, nullptr, [weak](const base::Notification& notification) {
            if (auto screen = weak.lock()) screen->applicationDidEnterBackgroundNotification(notification);
        });
}

OrvixCineViewController::~OrvixCineViewController() {
    base::NotificationCenter::defaultCenter()->removeObserver(this);
    if (_cineController) {
        // The delegate is cleared before the pause, so the state change is not reported to a
        // screen that is being destroyed.
        _cineController->setDelegate(nullptr);
        // A playing controller is kept alive by its display link: stopping it lets it go with the screen.
        _cineController->pause();
    }
}

// Lays out the bar from both ends and gives the slider what is left. With a width of 1000, Play
// starts at 8, the slider runs from 76 to 796, fps starts at 864 and Close at 932.
void OrvixCineViewController::loadView() {
    auto root = ui::View::create(_viewBounds);
    const double width = _viewBounds.size.width;
    const double height = _viewBounds.size.height;

    auto toolbar = ui::View::create({0, height - kToolbarHeight, width, kToolbarHeight});
    toolbar->setIdentifier("cineToolbar");
    // The flexible top margin keeps the bar at the bottom edge when the root view changes height.
    toolbar->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    root->addSubview(toolbar);

    auto makeButton = [&](const char* identifier, const std::string& title, double x) {
        auto button = ui::Button::create(ui::ButtonType::System, {x, 0, kButtonWidth, kToolbarHeight});
        button->setIdentifier(identifier);
        button->setTitle(title);
        toolbar->addSubview(button);
        return button;
    };
    auto playPause = makeButton("playPauseButton", localized("Play"), kMargin);
    // The two titles belong to two control states, so playbackStateChanged only has to flip the
    // selected flag to swap Play and Pause.
    playPause->setTitle(localized("Pause"), ui::ControlStateSelected);
    auto close = makeButton("closeButton", localized("Close"), width - kMargin - kButtonWidth);
    close->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
    auto fps = makeButton("fpsButton", localized("fps"), width - 2 * (kMargin + kButtonWidth));
    fps->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);

    const double sliderX = 2 * kMargin + kButtonWidth;
    // Below a width of 280 the remainder would be negative, so the slider's width stops at zero.
    auto slider = ui::Slider::create(
        {sliderX, (kToolbarHeight - 31) / 2, std::max(0.0, width - sliderX - 3 * (kMargin + kButtonWidth)), 31});
    slider->setIdentifier("sliceScrollSlider");
    slider->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    toolbar->addSubview(slider);

    auto label = ui::Label::create({0, kMargin, width, 24});
    label->setIdentifier("bufferLabel");
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::whiteColor());
    label->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    root->addSubview(label);

    auto target = self();
    playPause->addTarget(target,
                         base::Selector(&OrvixCineViewController::playPauseButtonPressed, "playPauseButtonPressed:"),
                         ui::ControlEventTouchUpInside);
    close->addTarget(target, base::Selector(&OrvixCineViewController::closeButtonPressed, "closeButtonPressed:"),
                     ui::ControlEventTouchUpInside);
    fps->addTarget(target, base::Selector(&OrvixCineViewController::fpsButtonWasPressed, "fpsButtonWasPressed:"),
                   ui::ControlEventTouchUpInside);
    slider->addTarget(target,
                      base::Selector(&OrvixCineViewController::sliceScrollSliderChanged, "sliceScrollSliderChanged:"),
                      ui::ControlEventValueChanged);
    slider->addTarget(
        target, base::Selector(&OrvixCineViewController::sliceScrollInteractionBegan, "sliceScrollInteractionBegan:"),
        ui::ControlEventTouchDown);
    // A touch can end inside, outside or by cancellation. All three must clear the touch flag, or
    // currentFrameIndexChanged would go on ignoring playback and the thumb would stay still.
    slider->addTarget(
        target, base::Selector(&OrvixCineViewController::sliceScrollInteractionEnded, "sliceScrollInteractionEnded:"),
        ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);

    setView(root);
    _cineToolbar = toolbar;
    _playPauseButton = playPause;
    _sliceScrollSlider = slider;
    _fpsButton = fps;
    _closeButton = close;
    _bufferLabel = label;
}

void OrvixCineViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto toolbar = cineToolbar();
    if (toolbar) BrandingStyle::applyViewStyle(*toolbar);
    const double toolbarHeight = toolbar ? toolbar->frame().size.height : 0;

    // The cine view takes the area above the toolbar, so the bar's height is read first.
    _cineView = ZTCineView::create(
        {_viewBounds.origin.x, _viewBounds.origin.y, _viewBounds.size.width, _viewBounds.size.height - toolbarHeight});
    _cineView->setIdentifier("cineView");
    _cineView->setBackgroundColor(ui::Color::black());
    // Two fingers drag or pinch to leave.
    _cineView->setMultipleTouchEnabled(true);
    auto target = self();
    _cineView->setDelegate(target);
    view()->addSubview(_cineView);

    auto imaging = imagingServiceController();
    _cineController = ZTCinematicController::create(_cineView, imaging ? imaging->framework() : nullptr);
    _cineController->setDelegate(target);

    // The label was added in loadView, before the cine view, and would be hidden behind it without
    // this.
    if (auto label = bufferLabel()) view()->bringSubviewToFront(label);

    for (const std::shared_ptr<ui::GestureRecognizer>& recognizer :
         {std::shared_ptr<ui::GestureRecognizer>(_sliceScrollGestureRecognizer),
          std::shared_ptr<ui::GestureRecognizer>(_zoomGestureRecognizer),
          std::shared_ptr<ui::GestureRecognizer>(_windowLevelGestureRecognizer),
          std::shared_ptr<ui::GestureRecognizer>(_tapGestureRecognizer)}) {
        _cineView->addGestureRecognizer(recognizer);
        recognizer->setDelegate(target);
    }
    // The style is set before any press of the fps button, whose handler takes the popover's
    // presentation controller from this object.
    _cineControls->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
}

// ---- closing

void OrvixCineViewController::closeCine() {
    // Runs once per showing: a gesture goes on sending changes after the first one closes the
    // screen, and the flag absorbs them. The listener is told last, when playback has stopped and
    // the screen has left both its superview and its parent.
    if (_closed) return;
    _closed = true;
    if (_cineController) _cineController->pause();
    willMoveToParentViewController(nullptr);
    if (auto root = viewIfLoaded()) root->removeFromSuperview();
    removeFromParentViewController();
    if (auto listener = delegate()) listener->cineViewControllerWasDismissed();
}

void OrvixCineViewController::willMoveToParentViewController(const std::shared_ptr<ui::ViewController>& parent) {
    ui::ViewController::willMoveToParentViewController(parent);
    // Being added to a parent again arms closeCine for the next showing. The null parent passed by
    // closeCine itself leaves the flag set.
    if (parent) _closed = false;
}

void OrvixCineViewController::closeButtonPressed(std::shared_ptr<base::Object>) { closeCine(); }

void OrvixCineViewController::viewWillTransitionToSize(const ui::Size& size,
                                                       const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    closeCine();
}

void OrvixCineViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    if (_cineController) _cineController->pause();
}

void OrvixCineViewController::applicationDidEnterBackgroundNotification(const base::Notification&) {
    if (isViewLoaded() && _cineController) _cineController->pause();
}

void OrvixCineViewController::didReceiveMemoryWarning() {
    if (_cineView) _cineView->setDelegate(nullptr);
    _cineView.reset();
    ui::ViewController::didReceiveMemoryWarning();
}

// ---- playback

void OrvixCineViewController::playPauseButtonPressed(std::shared_ptr<base::Object>) {
    if (!_cineController) return;
    // Forward and reverse both count as playing. The pause is also recorded as the action for the
    // end of buffering, or the arrival of the last frame would start playback again.
    if (_cineController->playbackState() != ZTCinePlaybackStatePaused) {
        _actionWhenBufferingCompletes = ZTCinePlaybackStatePaused;
        _cineController->setPlaybackState(ZTCinePlaybackStatePaused);
    } else {
        setPlaybackDirection();
    }
}

void OrvixCineViewController::setPlaybackDirection() {
    // A popover whose view never loaded has no switch: forward.
    auto reverse = _cineControls ? _cineControls->reverseSwitch() : nullptr;
    // The switch is read at each start, so a direction chosen while paused takes effect at the
    // next press of Play.
    const std::int64_t direction = reverse && reverse->isOn() ? ZTCinePlaybackStateReverse : ZTCinePlaybackStateForward;
    _actionWhenBufferingCompletes = direction;
    if (_cineController) _cineController->setPlaybackState(direction);
}

void OrvixCineViewController::reverseSwitchChanged(bool) {
    // The new value is not taken from the argument, because setPlaybackDirection reads the switch.
    // While paused nothing happens, so flipping the switch does not start playback.
    if (_cineController && _cineController->playbackState() != ZTCinePlaybackStatePaused) setPlaybackDirection();
}

void OrvixCineViewController::playbackRateChanged(float secondsPerFrame) {
    // The value is a duration, not a rate: 0.1 means ten frames per second.
    if (_cineController) _cineController->setFrameDeltaT(static_cast<double>(secondsPerFrame));
}

// ---- the frame slider

void OrvixCineViewController::sliceScrollInteractionBegan(std::shared_ptr<base::Object>) {
    _sliceScrollSliderTouchActive = true;
}

void OrvixCineViewController::sliceScrollInteractionEnded(std::shared_ptr<base::Object>) {
    _sliceScrollSliderTouchActive = false;
}

void OrvixCineViewController::sliceScrollSliderChanged(std::shared_ptr<base::Object>) {
    auto slider = sliceScrollSlider();
    if (!slider || !_cineController) return;
    // Moving the slider pauses playback, and recording it keeps the end of buffering from taking
    // the frame away from the user.
    _actionWhenBufferingCompletes = ZTCinePlaybackStatePaused;
    _cineController->setPlaybackState(ZTCinePlaybackStatePaused);
    // The last frame received is received - 1 (none: 0); a frame past it would show nothing new.
    const auto lastReceived = static_cast<double>(std::max<std::int64_t>(_bufferReceivedCount - 1, 0));
    // With 40 frames received the last index is 39, so a thumb dragged to 57.3 goes back to 39. A
    // value of 12.8 within the range shows frame 12.
    if (slider->value() > lastReceived) slider->setValue(lastReceived);
    _cineController->setCurrentFrameIndex(static_cast<std::int64_t>(std::trunc(slider->value())));
}

// ---- gestures

void OrvixCineViewController::scroll(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    // One finger scrubs through the frames and two fingers leave cine. Each change is measured
    // from where the drag began, not from the previous event, so rounding errors do not add up.
    if (!recognizer || !_cineController) return;
    const auto state = recognizer->state();
    const auto touches = recognizer->numberOfTouches();
    if (touches == 1) {
        if (state == ui::GestureRecognizerState::Began) {
            _startSliceScrollLocation = recognizer->locationInView(view().get());
            _startCurrentSliceIndex = _cineController->currentFrameIndex();
        } else if (state == ui::GestureRecognizerState::Changed) {
            // Before the catalogue there is no frame to move to.
            if (_cineController->frameCount() <= 0) return;
            const double height = view()->bounds().size.height;
            if (height <= 0) return;
            const ui::Point location = recognizer->locationInView(view().get());
            // A drag over the full height spans the maximum frame count. With a height of 600 and
            // 120 frames, moving from y 300 down to 360 gives -12, so a drag begun at frame 20
            // shows frame 32.
            const auto frames = std::trunc((_startSliceScrollLocation.y - location.y) *
                                           static_cast<double>(_cineController->maxFrameCount()) / height);
            // Movement worth less than one frame leaves playback running. The finite check comes
            // before the cast, since converting an infinite or NaN value to an integer is
            // undefined.
            if (frames == 0 || !std::isfinite(frames)) return;
            if (_cineController->playbackState() != ZTCinePlaybackStatePaused) _cineController->pause();
            _cineController->setCurrentFrameIndex(_startCurrentSliceIndex - static_cast<std::int64_t>(frames));
        }
    } else if (touches == 2 && state == ui::GestureRecognizerState::Changed) {
        closeCine();
    }
}

void OrvixCineViewController::zoom(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    // Pinching does not zoom the cine picture; it closes the screen. Waiting for a change means
    // that fingers merely resting on the view do not close it.
    if (recognizer && recognizer->state() == ui::GestureRecognizerState::Changed) closeCine();
}

void OrvixCineViewController::tapAndPan(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    // As with the pinch, the gesture changes nothing in the picture and only leaves cine.
    if (recognizer && recognizer->state() == ui::GestureRecognizerState::Changed) closeCine();
}

void OrvixCineViewController::tap(const std::shared_ptr<ui::GestureRecognizer>& recognizer) {
    // The tap goes through the imaging session to its delegate, the viewer behind this screen, and
    // leaves cine open. If either is gone, nothing happens.
    if (!recognizer || recognizer->state() != ui::GestureRecognizerState::Ended) return;
    auto imaging = imagingServiceController();
    if (auto viewer = imaging ? imaging->delegate() : nullptr) viewer->closeImageViewerMenuAndStudyBrowser();
}

// ---- the cine controller's news

void OrvixCineViewController::maxFrameCountChanged() {
    if (!_cineController) return;
    // The slider works with indexes and so ends one below the count: 120 frames give a maximum of
    // 119. A count of zero gives 0, not -1.
    _bufferTotalCount = _cineController->maxFrameCount();
    if (auto slider = sliceScrollSlider())
        slider->setMaximumValue(static_cast<double>(std::max<std::int64_t>(_bufferTotalCount - 1, 0)));
    updateBufferCount();
}

void OrvixCineViewController::framesReceived(std::int64_t fetchedCount) {
    // The count is the total fetched so far, not the number of new frames. When it equals the
    // maximum, the recorded action is applied: forward, reverse or staying paused.
    _bufferReceivedCount = fetchedCount;
    // Without a maximum yet there is nothing to complete.
    if (_cineController && _bufferTotalCount > 0 && _bufferReceivedCount == _bufferTotalCount)
        _cineController->setPlaybackState(_actionWhenBufferingCompletes);
    updateBufferCount();
}

void OrvixCineViewController::currentFrameIndexChanged() {
    // While a finger holds the slider, playback must not pull the thumb away from it.
    if (_sliceScrollSliderTouchActive || !_cineController) return;
    if (auto slider = sliceScrollSlider()) slider->setValue(static_cast<double>(_cineController->currentFrameIndex()));
}

void OrvixCineViewController::playbackStateChanged() {
    if (!_cineController) return;
    // The button follows the controller's state, not the press, so a pause caused by scrubbing or
    // by the slider also brings back the Play title.
    if (auto button = playPauseButton())
        button->setSelected(_cineController->playbackState() != ZTCinePlaybackStatePaused);
}

void OrvixCineViewController::updateBufferCount() {
    auto label = bufferLabel();
    if (!label) return;
    // No total is known yet, and dividing by it below would be meaningless, so the label stays
    // empty.
    if (_bufferTotalCount == 0) {
        label->setText("");
        return;
    }
    // The fraction is cut off, not rounded: 119 of 120 frames show 99, so the text does not
    // disappear before the last frame is in.
    const auto percent =
        static_cast<int>(static_cast<float>(_bufferReceivedCount) / static_cast<float>(_bufferTotalCount) * 100.0f);
    if (percent == 100) {
        label->setText("");
        return;
    }
    // The placeholders are filled in by hand, and everything else in the translated text is copied
    // as it stands. One of three frames gives "Buffering 33%". Each match skips its second
    // character, and a single percent sign at the end is copied.
    std::string format = localized("Buffering %i%%");
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, 2, "%i") == 0) {
            text += std::to_string(percent);
            ++i;
        } else if (format.compare(i, 2, "%%") == 0) {
            text += '%';
            ++i;
        } else {
            text += format[i];
        }
    }
    label->setText(text);
}

// ---- the controls popover

void OrvixCineViewController::fpsButtonWasPressed(std::shared_ptr<base::Object>) {
    auto button = fpsButton();
    // A press while the popover is already on screen is ignored, so it is not presented twice.
    if (!button || !_cineControls || _cineControls->presentingViewController()) return;
    _popoverPresentationController = _cineControls->popoverPresentationController();
    _popoverPresentationController->setDelegate(self());
    _popoverPresentationController->setPermittedArrowDirections(ui::PopoverArrowDirectionDown);
    _popoverPresentationController->setSourceView(button);
    const ui::Rect bounds = button->bounds();
    // The anchor is a point in the middle of the button's top edge, (30, 0) for a button 60 wide
    // at origin zero. With the arrow pointing down, the popover sits above the bar.
    _popoverPresentationController->setSourceRect({bounds.origin.x + bounds.size.width / 2, bounds.origin.y, 0, 0});
    presentViewController(_cineControls, true);
}

ui::ModalPresentationStyle OrvixCineViewController::adaptivePresentationStyleForPresentationController(
    ui::PopoverPresentationController&, const ui::TraitCollection&) {
    // Refusing adaptation keeps the controls a small popover in narrow layouts, where they could
    // otherwise cover the whole screen.
    return ui::ModalPresentationStyle::None;
}

bool OrvixCineViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixCineViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
