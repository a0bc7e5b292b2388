/*
 * Builds a small popover with a frame rate slider and a reverse playback switch, and passes
 * changes in either to a delegate. loadView lays the controls out with their starting values;
 * viewDidLoad then styles them and connects their value-changed events to the two handlers. The
 * handlers keep no playback state of their own: they read the control at that moment and forward
 * its value. The starting values are set before the handlers are connected, so the delegate hears
 * nothing until a control changes.
 */
#include "Orvix/Viewer/OrvixCineControlsPopoverViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/base/Bundle.h"
#include "platform/base/Selector.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"

namespace orvix {

namespace {

// The English text is itself the lookup key, so rewording a literal here also changes which
// translation is looked up.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

constexpr double kWidth = 215;
constexpr double kHeight = 138;
constexpr double kMargin = 12;

}  // namespace

// The controller must be owned by a shared_ptr, because viewDidLoad calls shared_from_this to
// register itself as the controls' target.
std::shared_ptr<OrvixCineControlsPopoverViewController> OrvixCineControlsPopoverViewController::create() {
    return std::shared_ptr<OrvixCineControlsPopoverViewController>(new OrvixCineControlsPopoverViewController);
}

void OrvixCineControlsPopoverViewController::loadView() {
    auto root = ui::View::create({0, 0, kWidth, kHeight});
    const double inner = kWidth - 2 * kMargin;

    auto fpsLabel = ui::Label::create({kMargin, 8, inner, 22});
    fpsLabel->setIdentifier("fpsLabel");
    fpsLabel->setText(localized("Frames per Second"));
    root->addSubview(fpsLabel);

    auto slider = ui::Slider::create({kMargin, 34, inner, 31});
    slider->setIdentifier("fpsSlider");
    slider->setMinimumValue(kMinimumFramesPerSecond);
    slider->setMaximumValue(kMaximumFramesPerSecond);
    slider->setValue(kInitialFramesPerSecond);
    root->addSubview(slider);

    // The label gives up the switch's width plus one margin, which leaves a 12 point gap before
    // the switch; the switch ends at 215 - 12 = 203, level with the slider's right edge.
    auto reverseLabel = ui::Label::create({kMargin, 86, inner - ui::Switch::kSize.width - kMargin, 31});
    reverseLabel->setIdentifier("reverseLabel");
    root->addSubview(reverseLabel);

    auto reverse = ui::Switch::create(
        {kWidth - kMargin - ui::Switch::kSize.width, 86, ui::Switch::kSize.width, ui::Switch::kSize.height});
    reverse->setIdentifier("reverseSwitch");
    reverse->setOn(false);
    root->addSubview(reverse);

    setView(root);
    _fpsLabel = fpsLabel;
    _fpsSlider = slider;
    _reverseLabel = reverseLabel;
    _reverseSwitch = reverse;
}

void OrvixCineControlsPopoverViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setPreferredContentSize({kWidth, kHeight});
    if (auto label = reverseLabel()) {
        label->setFont(ui::Font::fontWithName("brand", 13));
        label->setText(localized("Playback Reversed"));
    }
    auto self = std::static_pointer_cast<OrvixCineControlsPopoverViewController>(shared_from_this());
    if (auto slider = fpsSlider())
        slider->addTarget(self,
                          base::Selector(&OrvixCineControlsPopoverViewController::fpsValueChangedWithSender,
                                         "fpsValueChangedWithSender:"),
                          ui::ControlEventValueChanged);
    if (auto control = reverseSwitch())
        control->addTarget(self,
                           base::Selector(&OrvixCineControlsPopoverViewController::reverseSwitchToggledWithSender,
                                          "reverseSwitchToggledWithSender:"),
                           ui::ControlEventValueChanged);
    BrandingStyle::applyViewStyle(*view());
}

void OrvixCineControlsPopoverViewController::fpsValueChangedWithSender(std::shared_ptr<base::Object>) {
    auto target = delegate();
    auto slider = fpsSlider();
    if (!target || !slider) return;
    // The delegate gets seconds per frame, not frames per second: a slider at 20 sends 0.05. The
    // slider's minimum must stay above zero, since its value is the divisor.
    target->playbackRateChanged(1.0f / static_cast<float>(slider->value()));
}

void OrvixCineControlsPopoverViewController::reverseSwitchToggledWithSender(std::shared_ptr<base::Object>) {
    auto target = delegate();
    auto control = reverseSwitch();
    if (!target || !control) return;
    target->reverseSwitchChanged(control->isOn());
}

bool OrvixCineControlsPopoverViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixCineControlsPopoverViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
