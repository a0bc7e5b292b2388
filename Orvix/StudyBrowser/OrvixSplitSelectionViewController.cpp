/*
 * Shows two buttons side by side and reports the pushed one to the delegate as index 0 or 1. The
 * buttons are made in loadView and wired in viewDidLoad, but get their images in viewDidAppear,
 * when the window's orientation is read. The orientation changes just the pictures: the buttons
 * stay left and right, and the indexes stay the same.
 */
#include "Orvix/StudyBrowser/OrvixSplitSelectionViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Models/Volume.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace orvix {

namespace {

constexpr double kMargin = 6;

// Template rendering draws the image's shape in the button's tint and ignores its own colours. An
// unknown name gives null.
std::shared_ptr<ui::Image> templateImage(const std::string& name) {
    auto image = ui::Image::imageNamed(name);
    return image ? image->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysTemplate) : nullptr;
}

void setImage(const std::shared_ptr<ui::Button>& button, const std::string& name) {
    if (!button) return;
    auto image = templateImage(name);
    // Both states get the same picture, so selecting the button does not swap it.
    button->setImage(image, ui::ControlStateNormal);
    button->setImage(image, ui::ControlStateSelected);
}

}  // namespace

std::shared_ptr<OrvixSplitSelectionViewController> OrvixSplitSelectionViewController::create() {
    auto controller = std::shared_ptr<OrvixSplitSelectionViewController>(new OrvixSplitSelectionViewController());
    // The size is set at creation, so a presenter can read it before the view is loaded.
    controller->setPreferredContentSize({kWidth, kHeight});
    return controller;
}

bool OrvixSplitSelectionViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "OrvixSplitSelectionViewController" || ui::ViewController::isKindOfClassNamed(name);
}

void OrvixSplitSelectionViewController::loadView() {
    auto root = ui::View::create({0, 0, kWidth, kHeight});
    // Three margins are taken off the width: left edge, gap and right edge. With a width of 200,
    // half is (200 - 18) / 2 = 91, so the first button spans 6 to 97 and the second 103 to 194,
    // leaving 6 at the right.
    const double half = (kWidth - 3 * kMargin) / 2;
    auto make = [&](double x, const char* identifier) {
        auto button = ui::Button::create(ui::ButtonType::Custom, {x, kMargin, half, kHeight - 2 * kMargin});
        button->setIdentifier(identifier);
        root->addSubview(button);
        return button;
    };
    auto first = make(kMargin, "firstSplitSelectionButton");
    auto second = make(2 * kMargin + half, "secondSplitSelectionButton");
    setView(root);
    _firstSplitSelectionButton = first;
    _secondSplitSelectionButton = second;
}

void OrvixSplitSelectionViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    view()->layer()->setCornerRadius(kCornerRadius);
    // The corner radius alone rounds the layer's own background; masking also clips the subviews
    // to it.
    view()->layer()->setMasksToBounds(true);
    auto self = std::static_pointer_cast<OrvixSplitSelectionViewController>(shared_from_this());
    if (auto first = firstSplitSelectionButton())
        first->addTarget(self, base::Selector(&OrvixSplitSelectionViewController::firstSplitSelectionButtonPushed),
                         ui::ControlEventTouchUpInside);
    if (auto second = secondSplitSelectionButton())
        second->addTarget(self, base::Selector(&OrvixSplitSelectionViewController::secondSplitSelectionButtonPushed),
                          ui::ControlEventTouchUpInside);
}

void OrvixSplitSelectionViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    updateButtonImages();
}

// The orientation is looked up at each call and not kept, so the images match the window as it was
// at the last call. Landscape shows left and right halves, portrait top and bottom ones; without
// an application delegate the portrait pair is used.
void OrvixSplitSelectionViewController::updateButtonImages() {
    auto services = AppServices::applicationDelegate();
    const bool landscape = services && services->isAppWindowLandscapeOrientation();
    setImage(firstSplitSelectionButton(), landscape ? "Layout_1x2_left" : "Layout_2x1_top");
    setImage(secondSplitSelectionButton(), landscape ? "Layout_1x2_right" : "Layout_2x1_bottom");
}

// Index 0 stands for the left half in landscape and the top half in portrait. If the delegate is
// gone, the push does nothing.
void OrvixSplitSelectionViewController::firstSplitSelectionButtonPushed(std::shared_ptr<base::Object>) {
    if (auto target = delegate()) target->didSelectSplitSelectionWithIndex(0);
}

// Index 1 is the right or bottom half, matching the image set on this button.
void OrvixSplitSelectionViewController::secondSplitSelectionButtonPushed(std::shared_ptr<base::Object>) {
    if (auto target = delegate()) target->didSelectSplitSelectionWithIndex(1);
}

}  // namespace orvix
