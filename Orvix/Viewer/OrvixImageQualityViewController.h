#pragma once
// The popover in which the user sets the JPEG qualities the server renders with: the interactive quality (while
// the user works a view) and the final quality (the picture at rest). Two sliders, each with a caption and a label
// showing its value truncated to an integer, under the title "JPEG Quality".
//
// One rule holds between the sliders, applied only to the user's moves: the interactive quality never stays above
// the final one. Moving the interactive slider above the final one puts it back at the final value; moving the
// final slider below the interactive one pulls the interactive slider down with it. Writing the value properties
// applies no rule, so a model that holds an interactive quality above the final one is shown as it is.
//
// The controller talks to nobody: the features manager fills it after presentation (isVisible, the range, the two
// values) and reads the two values back when it is dismissed. The view is built in code (320 x 200 points); the
// value properties load it first, so they may be written before the popover is shown. Outlets are weak: the
// view tree owns the labels and sliders. Main thread only.
#include <memory>

#include "platform/base/Object.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Label;
class Slider;
}  // namespace ui

namespace orvix {

class OrvixImageQualityViewController : public ui::ViewController {
public:
    static constexpr double kPreferredWidth = 320;
    static constexpr double kPreferredHeight = 200;

    // init: the seven outlets empty, not visible.
    static std::shared_ptr<OrvixImageQualityViewController> create();

    std::shared_ptr<ui::Label> jpeqQualityTitleLabel() const { return _jpeqQualityTitleLabel.lock(); }
    void setJpeqQualityTitleLabel(const std::shared_ptr<ui::Label>& label) { _jpeqQualityTitleLabel = label; }
    std::shared_ptr<ui::Label> interactiveQualityHeaderLabel() const { return _interactiveQualityHeaderLabel.lock(); }
    void setInteractiveQualityHeaderLabel(const std::shared_ptr<ui::Label>& label) { _interactiveQualityHeaderLabel = label; }
    std::shared_ptr<ui::Label> finalQualityHeaderLabel() const { return _finalQualityHeaderLabel.lock(); }
    void setFinalQualityHeaderLabel(const std::shared_ptr<ui::Label>& label) { _finalQualityHeaderLabel = label; }
    std::shared_ptr<ui::Label> interactiveQualityLabel() const { return _interactiveQualityLabel.lock(); }
    void setInteractiveQualityLabel(const std::shared_ptr<ui::Label>& label) { _interactiveQualityLabel = label; }
    std::shared_ptr<ui::Label> finalQualityLabel() const { return _finalQualityLabel.lock(); }
    void setFinalQualityLabel(const std::shared_ptr<ui::Label>& label) { _finalQualityLabel = label; }
    std::shared_ptr<ui::Slider> interactiveQualitySlider() const { return _interactiveQualitySlider.lock(); }
    void setInteractiveQualitySlider(const std::shared_ptr<ui::Slider>& slider) { _interactiveQualitySlider = slider; }
    std::shared_ptr<ui::Slider> finalQualitySlider() const { return _finalQualitySlider.lock(); }
    void setFinalQualitySlider(const std::shared_ptr<ui::Slider>& slider) { _finalQualitySlider = slider; }

    bool isVisible() const { return _isVisible; }
    void setIsVisible(bool visible) { _isVisible = visible; }

    // Views of the sliders. Writing a value sets its slider without animation (clamped to the range), then its
    // number label. The range reads from the interactive slider and is written to both.
    float interactiveQuality();
    void setInteractiveQuality(float quality);
    float finalQuality();
    void setFinalQuality(float quality);
    float minQuality();
    void setMinQuality(float quality);
    float maxQuality();
    void setMaxQuality(float quality);

    // The sliders' value-changed actions.
    void interactiveQualitySliderValueChangedWithSender(std::shared_ptr<base::Object> sender);
    void finalQualitySliderValueChangedWithSender(std::shared_ptr<base::Object> sender);

    void loadView() override;
    void viewDidLoad() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    OrvixImageQualityViewController() = default;
    void refreshInteractiveQualityLabel();
    void refreshFinalQualityLabel();

    std::weak_ptr<ui::Label> _jpeqQualityTitleLabel;
    std::weak_ptr<ui::Label> _interactiveQualityHeaderLabel;
    std::weak_ptr<ui::Label> _finalQualityHeaderLabel;
    std::weak_ptr<ui::Label> _interactiveQualityLabel;
    std::weak_ptr<ui::Label> _finalQualityLabel;
    std::weak_ptr<ui::Slider> _interactiveQualitySlider;
    std::weak_ptr<ui::Slider> _finalQualitySlider;
    bool _isVisible = false;
};

}  // namespace orvix
