/*
 * Shows the gesture help as one captioned picture that fills the screen. loadView builds the view
 * tree and keeps the image view; viewDidLoad then styles the root and puts the picture in, so the
 * picture is made after the views exist.
 */
#include "Help/InstructionsViewController.h"

#include "Appearance/BrandingStyle.h"
#include "Help/GestureInfoPicture.h"
#include "graphics/Image.h"
#include "ui/ImageView.h"
#include "ui/View.h"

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
    // The 320 by 480 frame is just a start: both flexible sizes let the picture grow with the root
    // view, and the aspect fit keeps it undistorted.
    image->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(image);
    setView(root);
    _gestureImageView = image;
}

void InstructionsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    BrandingStyle::applyViewStyle(*view());
    if (auto image = gestureImageView()) image->setImage(GestureInfoPicture::pictureWithCaptions(ui::Image::imageNamed("GestureInfo")));
}
