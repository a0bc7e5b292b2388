/*
 * Keeps a layer's contents in step with a picture. Setting a different picture or changing the
 * tint leads to one private update, which hands the layer either the picture itself or a copy
 * coloured with the current tint.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/Image.h"

namespace ui {

std::shared_ptr<ImageView> ImageView::create(const Rect& frame) {
    auto view = std::shared_ptr<ImageView>(new ImageView);
    view->initWithFrame(frame);
    view->setUserInteractionEnabled(false);
    return view;
}

std::shared_ptr<ImageView> ImageView::createWithImage(std::shared_ptr<Image> image) {
    Size size = image ? image->size() : Size{};
    auto view = create({{0, 0}, size});
    view->setImage(std::move(image));
    return view;
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    if (image == _image) return;
    _image = std::move(image);
    updateContents();
}

// Without a picture the contents are cleared and the layer keeps its last scale.
void ImageView::updateContents() {
    if (_image) layer()->setContentsScale(_image->scale());
    if (_image && _image->renderingMode() == ImageRenderingMode::AlwaysTemplate)
        layer()->setContents(_image->tintedWithColor(tintColor()));
    else
        layer()->setContents(_image);
}

void ImageView::tintColorDidChange() {
    View::tintColorDidChange();
    // Only a template's contents depend on the tint, so other pictures need no update.
    if (_image && _image->renderingMode() == ImageRenderingMode::AlwaysTemplate) updateContents();
}

Size ImageView::sizeThatFits(Size) const { return _image ? _image->size() : Size{}; }

bool ImageView::isKindOfClassNamed(std::string_view name) const {
    return name == "ImageView" || View::isKindOfClassNamed(name);
}

}  // namespace ui
