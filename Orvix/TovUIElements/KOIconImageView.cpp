/*
 * Sets up a small marker image and, on request, places it relative to its superview.
 */
#include "Orvix/TovUIElements/KOIconImageView.h"

#include "platform/graphics/Image.h"

namespace orvix {

std::shared_ptr<KOIconImageView> KOIconImageView::create(const ui::Rect& frame) {
    auto view = std::shared_ptr<KOIconImageView>(new KOIconImageView);
    view->initWithFrame(frame);
    // With interaction off, touches on the marker go to the view beneath it.
    view->setUserInteractionEnabled(false);
    view->setImage(ui::Image::imageNamed("KOIconImageViewer"));
    return view;
}

void KOIconImageView::calculatePosition() {
    auto super = superview();
    if (!super) return;
    // A superview 100 high gives y 25; call again after its height changes.
    setFrame({5.0, super->frame().height() * 0.5 - 25.0, 14.0, 18.0});
}

bool KOIconImageView::isKindOfClassNamed(std::string_view name) const {
    return name == "KOIconImageView" || ui::ImageView::isKindOfClassNamed(name);
}

}  // namespace orvix
