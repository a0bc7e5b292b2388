/*
 * Builds the popover's view in code and keeps its two sliders and their number labels in step.
 * loadView makes the controls and fills the outlets, then viewDidLoad writes the texts. The value
 * and range properties load the view first and work directly on the sliders, which are the only
 * store of the numbers. After a write, the refresh methods read the sliders back into the labels.
 * The slider actions add the ordering rule on top and go through the same properties.
 */
#include "Orvix/Viewer/OrvixImageQualityViewController.h"

#include <cmath>
#include <string>

#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Control.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/View.h"

namespace orvix {

namespace {

// The English text is itself the lookup key, so rewording a caption also changes the key asked for
// in the main bundle.
std::string localized(const std::string& english) { return base::Bundle::mainBundle()->localizedString(english); }

// The value truncated toward zero, in plain decimal.
std::string numberText(double value) { return std::to_string(static_cast<long long>(std::trunc(static_cast<float>(value)))); }

// The popover's layout, in points, for its 320 x 200 size.
constexpr double kInset = 16;
// With these sizes the row at 56 has its slider from 81 to 112 and the row at 128 has its slider
// from 153 to 184, which leaves 16 points at the bottom.
constexpr double kNumberWidth = 56;
constexpr double kRowHeight = 21;
constexpr double kSliderHeight = 31;

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. The controller has to live in a
// shared_ptr because loadView calls shared_from_this.
std::shared_ptr<OrvixImageQualityViewController> OrvixImageQualityViewController::create() {
    return std::shared_ptr<OrvixImageQualityViewController>(new OrvixImageQualityViewController);
}

void OrvixImageQualityViewController::loadView() {
    const double width = kPreferredWidth;
    const double inner = width - 2 * kInset;
    auto root = ui::View::create({0, 0, width, kPreferredHeight});
    auto self = std::static_pointer_cast<OrvixImageQualityViewController>(shared_from_this());

    auto title = ui::Label::create({kInset, 14, inner, 24});
    title->setIdentifier("jpeqQualityTitleLabel");
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::Font::boldSystemFont(17));
    title->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    root->addSubview(title);
    _jpeqQualityTitleLabel = title;

    // One caption with its number to the right, over its slider.
    auto addRow = [&](double top, const std::string& name, std::weak_ptr<ui::Label>& header,
                      std::weak_ptr<ui::Label>& number, std::weak_ptr<ui::Slider>& slider, base::Selector action) {
        auto caption = ui::Label::create({kInset, top, inner - kNumberWidth, kRowHeight});
        caption->setIdentifier(name + "HeaderLabel");
        caption->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
        // The number starts at 320 - 16 - 56 = 248, just where the 232-point caption that began at
        // 16 ends.
        auto value = ui::Label::create({width - kInset - kNumberWidth, top, kNumberWidth, kRowHeight});
        value->setIdentifier(name + "Label");
        value->setTextAlignment(ui::TextAlignment::Right);
        value->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
        auto bar = ui::Slider::create({kInset, top + kRowHeight + 4, inner, kSliderHeight});
        bar->setIdentifier(name + "Slider");
        bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
        bar->setMinimumValue(0);
        bar->setMaximumValue(100);
        // Changes are reported during the drag, so the rule between the sliders acts while the
        // thumb moves, not just on release.
        bar->setContinuous(true);
        bar->addTarget(self, action, ui::ControlEventValueChanged);
        root->addSubview(caption);
        root->addSubview(value);
        root->addSubview(bar);
        header = caption;
        number = value;
        slider = bar;
    };
    addRow(56, "interactiveQuality", _interactiveQualityHeaderLabel, _interactiveQualityLabel, _interactiveQualitySlider,
           base::Selector(&OrvixImageQualityViewController::interactiveQualitySliderValueChangedWithSender));
    addRow(128, "finalQuality", _finalQualityHeaderLabel, _finalQualityLabel, _finalQualitySlider,
           base::Selector(&OrvixImageQualityViewController::finalQualitySliderValueChangedWithSender));
    setView(root);
}

void OrvixImageQualityViewController::viewDidLoad() {
    BrandingStyle::applyViewStyle(*view());
    ui::ViewController::viewDidLoad();
    if (auto label = jpeqQualityTitleLabel()) label->setText(localized("JPEG Quality"));
    if (auto label = interactiveQualityHeaderLabel()) label->setText(localized("Interactive Quality"));
    if (auto label = finalQualityHeaderLabel()) label->setText(localized("Final Quality"));
    // Nothing has given the number labels a text yet; without these two calls they would wait for
    // the first write or slider move.
    refreshInteractiveQualityLabel();
    refreshFinalQualityLabel();
}

void OrvixImageQualityViewController::refreshInteractiveQualityLabel() {
    auto slider = interactiveQualitySlider();
    // Shows what the slider holds, not what was asked for, so a clamped value appears clamped.
    // With either outlet gone the label is left alone.
    if (auto label = interactiveQualityLabel(); label && slider) label->setText(numberText(slider->value()));
}

void OrvixImageQualityViewController::refreshFinalQualityLabel() {
    auto slider = finalQualitySlider();
    if (auto label = finalQualityLabel(); label && slider) label->setText(numberText(slider->value()));
}

float OrvixImageQualityViewController::interactiveQuality() {
    loadViewIfNeeded();
    auto slider = interactiveQualitySlider();
    // Without a slider the result is 0, which a caller cannot tell from a real quality of 0.
    return slider ? static_cast<float>(slider->value()) : 0.0f;
}

void OrvixImageQualityViewController::setInteractiveQuality(float quality) {
    loadViewIfNeeded();
    if (auto slider = interactiveQualitySlider()) slider->setValue(quality, false);
    refreshInteractiveQualityLabel();
}

float OrvixImageQualityViewController::finalQuality() {
    loadViewIfNeeded();
    auto slider = finalQualitySlider();
    return slider ? static_cast<float>(slider->value()) : 0.0f;
}

void OrvixImageQualityViewController::setFinalQuality(float quality) {
    loadViewIfNeeded();
    if (auto slider = finalQualitySlider()) slider->setValue(quality, false);
    refreshFinalQualityLabel();
}

float OrvixImageQualityViewController::minQuality() {
    loadViewIfNeeded();
    auto slider = interactiveQualitySlider();
    return slider ? static_cast<float>(slider->minimumValue()) : 0.0f;
}

void OrvixImageQualityViewController::setMinQuality(float quality) {
    loadViewIfNeeded();
    if (auto slider = interactiveQualitySlider()) slider->setMinimumValue(quality);
    if (auto slider = finalQualitySlider()) slider->setMinimumValue(quality);
    // A value clamped into the new range shows its new number.
    refreshInteractiveQualityLabel();
    refreshFinalQualityLabel();
}

float OrvixImageQualityViewController::maxQuality() {
    loadViewIfNeeded();
    auto slider = interactiveQualitySlider();
    return slider ? static_cast<float>(slider->maximumValue()) : 0.0f;
}

// Write the range before the values: a value is cut to the range in force at that moment, and
// widening the range later does not bring the lost part back.
void OrvixImageQualityViewController::setMaxQuality(float quality) {
    loadViewIfNeeded();
    if (auto slider = interactiveQualitySlider()) slider->setMaximumValue(quality);
    if (auto slider = finalQualitySlider()) slider->setMaximumValue(quality);
    refreshInteractiveQualityLabel();
    refreshFinalQualityLabel();
}

void OrvixImageQualityViewController::interactiveQualitySliderValueChangedWithSender(std::shared_ptr<base::Object>) {
    const float interactive = interactiveQuality();
    const float final = finalQuality();
    // Equal values pass. With the final quality at 70, a move to 85 ends in the else branch, which
    // writes 70 to slider and label. The unrounded values are compared, so 70.6 against 70.2 is
    // put back although both would show as 70.
    if (interactive <= final) {
        refreshInteractiveQualityLabel();
    } else {
        setInteractiveQuality(final);
    }
}

void OrvixImageQualityViewController::finalQualitySliderValueChangedWithSender(std::shared_ptr<base::Object> sender) {
    const float interactive = interactiveQuality();
    const float final = finalQuality();
    // With the interactive quality at 60 and the final one moved to 40, the other action finds 60
    // above 40 and writes 40 to the interactive slider and its label. The final slider keeps the
    // user's value either way.
    if (final < interactive) interactiveQualitySliderValueChangedWithSender(std::move(sender));
    refreshFinalQualityLabel();
}

bool OrvixImageQualityViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixImageQualityViewController" || ui::ViewController::isKindOfClassNamed(name);
}

}  // namespace orvix
