/*
 * Builds the gestures page in two steps: loadView creates the view tree and keeps a weak reference
 * to the image view, and viewDidLoad then styles the page and puts the picture in.
 */
#include "Orvix/Help/InstructionsViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Help/GestureInfoPicture.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace orvix {

std::shared_ptr<InstructionsViewController> InstructionsViewController::create() {
    return std::shared_ptr<InstructionsViewController>(new InstructionsViewController());
}

bool InstructionsViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "InstructionsViewController" || ui::ViewController::isKindOfClassNamed(name);
}

void InstructionsViewController::loadView() {
    auto root = ui::View::create({0, 0, 320, 480});
    auto image = ui::ImageView::create(root->bounds());
    image->setIdentifier("gestureImageView");
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    image->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(image);
    setView(root);
    // The member is weak, so the image view outlives this function only because the root already
    // holds it as a subview.
    _gestureImageView = image;
}

void InstructionsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    // If the image view has gone, the weak reference gives null and the captioned picture is not
    // built.
    if (auto image = gestureImageView()) image->setImage(GestureInfoPicture::pictureWithCaptions(ui::Image::imageNamed("GestureInfo")));
}

}  // namespace orvix
