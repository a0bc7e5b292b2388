/*
 * Builds the page that explains the light test and starts it. loadView makes the text view and the
 * button, viewDidLoad gives them their words and brand style, and a press pushes pattern page 0
 * with this page as its delegate. The answer returns through that link: true travels on to this
 * page's own delegate, false unwinds the navigation stack.
 */
#include "Orvix/Help/AmbientLightTestViewController.h"

#include "Orvix/Appearance/BrandVariables.h"
#include "Orvix/Appearance/BrandingStyle.h"
#include "platform/base/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"

namespace orvix {

// std::make_shared cannot reach the private constructor, hence the plain new. A shared_ptr must
// own the page, because the button's target and the pattern page's delegate are both derived from
// it.
AmbientLightTestViewController::Ref AmbientLightTestViewController::create() {
    return Ref(new AmbientLightTestViewController());
}

bool AmbientLightTestViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "AmbientLightTestViewController" || ui::ViewController::isKindOfClassNamed(name);
}

const std::vector<std::string>& AmbientLightTestViewController::patternNames() {
    static const std::vector<std::string> names = {"TG18CT", "TG18MP"};
    return names;
}

void AmbientLightTestViewController::loadView() {
    auto root = ui::View::create({0, 0, 320, 480});
    auto text = ui::TextView::create({20, 20, 280, 360});
    text->setIdentifier("textView");
    // The side margins and the 100 points below the text stay fixed while the text takes up the
    // change in size: in a view 320 by 568 it grows from 360 to 448 high and ends at 468, still 20
    // above the button.
    text->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(text);
    auto button = ui::Button::create(ui::ButtonType::System, {60, 400, 200, 44});
    button->setIdentifier("performTestButton");
    button->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
                                ui::AutoresizingFlexibleTopMargin);
    button->addTarget(weak_from_this(),
                      base::Selector(&AmbientLightTestViewController::performTestButtonPressed, "performTestButtonPressed"),
                      ui::ControlEventTouchUpInside);
    root->addSubview(button);
    setView(root);
    _textView = text;
    _performTestButton = button;
}

void AmbientLightTestViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    if (auto text = textView()) {
        std::string instructions =
            base::Bundle::mainBundle()->localizedString("Ambient Light Test Instructions", {}, "AmbientLightTest");
        // Only the first placeholder is replaced, and a translation without one is shown as it is.
        if (auto at = instructions.find("%@"); at != std::string::npos)
            instructions.replace(at, 2, BrandVariables::getAmbientLightTestBrandName());
        text->setText(instructions);
        text->setEditable(false);
        text->setIndicatorStyle(ui::ScrollViewIndicatorStyle::White);
    }
    if (auto button = performTestButton()) {
        button->setTitle(base::Bundle::mainBundle()->localizedString("Perform Light Test"), ui::ControlStateNormal);
        button->titleLabel()->setFont(ui::Font::fontWithName("brand", 16));
        button->layer()->setBorderWidth(2);
        button->layer()->setCornerRadius(10);
        if (auto tint = BrandingStyle::getBrandTint()) button->layer()->setBorderColor(*tint);
    }
}

void AmbientLightTestViewController::performTestButtonPressed() {
    auto page = AmbientLightTestImageViewController::create(patternNames(), 0);
    page->setDelegate(std::static_pointer_cast<AmbientLightTestViewController>(shared_from_this()));
    if (auto navigation = navigationController()) navigation->pushViewController(page, true);
}

void AmbientLightTestViewController::ambientLightTestImageViewControllerDidFinishWithTestResult(
    AmbientLightTestImageViewController&, bool result) {
    if (result) {
        if (auto delegate = _delegate.lock()) delegate->ambientLightTestViewControllerDidFinishWithTestResult(*this, true);
        return;
    }
    // Going to the root drops however many pattern pages were pushed in one step; a single pop
    // would only uncover the previous pattern.
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(false);
}

}  // namespace orvix
