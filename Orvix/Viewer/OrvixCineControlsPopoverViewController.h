#pragma once
// The cine screen's small popover (215 x 138 points): a slider for the playback rate in frames per second (1 to
// 60, starting at 20, the cine controller's own 0.05 s) and a switch for reverse playback (off at start). It keeps
// no state of its own: each move of the slider hands the frame period, 1 / the slider's value in seconds, to the
// delegate, and each toggle of the switch hands the switch's new state. The cine screen reads the switch itself
// when it starts playback. The delegate and the outlets are held weakly. Main thread only.
#include <memory>

#include "platform/ui/ViewController.h"

namespace ui {
class Label;
class Slider;
class Switch;
}  // namespace ui

namespace orvix {

class OrvixCineControllerPopoverDelegate {
public:
    virtual ~OrvixCineControllerPopoverDelegate() = default;
    // The switch was toggled; the argument is its new state.
    virtual void reverseSwitchChanged(bool reversed) = 0;
    // The slider moved; the argument is the frame period in seconds.
    virtual void playbackRateChanged(float secondsPerFrame) = 0;
};

class OrvixCineControlsPopoverViewController : public ui::ViewController {
public:
    static constexpr double kMinimumFramesPerSecond = 1;
    static constexpr double kMaximumFramesPerSecond = 60;
    static constexpr double kInitialFramesPerSecond = 20;

    // init
    static std::shared_ptr<OrvixCineControlsPopoverViewController> create();

    std::shared_ptr<ui::Slider> fpsSlider() const { return _fpsSlider.lock(); }
    void setFpsSlider(std::weak_ptr<ui::Slider> slider) { _fpsSlider = std::move(slider); }
    std::shared_ptr<ui::Label> fpsLabel() const { return _fpsLabel.lock(); }
    void setFpsLabel(std::weak_ptr<ui::Label> label) { _fpsLabel = std::move(label); }
    std::shared_ptr<ui::Switch> reverseSwitch() const { return _reverseSwitch.lock(); }
    void setReverseSwitch(std::weak_ptr<ui::Switch> control) { _reverseSwitch = std::move(control); }
    std::shared_ptr<ui::Label> reverseLabel() const { return _reverseLabel.lock(); }
    void setReverseLabel(std::weak_ptr<ui::Label> label) { _reverseLabel = std::move(label); }
    std::shared_ptr<OrvixCineControllerPopoverDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<OrvixCineControllerPopoverDelegate> delegate) { _delegate = std::move(delegate); }

    // The slider's and the switch's value-changed actions.
    void fpsValueChangedWithSender(std::shared_ptr<base::Object> sender);
    void reverseSwitchToggledWithSender(std::shared_ptr<base::Object> sender);

    void loadView() override;
    void viewDidLoad() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixCineControlsPopoverViewController() = default;

    std::weak_ptr<ui::Slider> _fpsSlider;
    std::weak_ptr<ui::Label> _fpsLabel;
    std::weak_ptr<ui::Switch> _reverseSwitch;
    std::weak_ptr<ui::Label> _reverseLabel;
    std::weak_ptr<OrvixCineControllerPopoverDelegate> _delegate;
};

}  // namespace orvix
