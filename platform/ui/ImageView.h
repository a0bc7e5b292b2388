#pragma once
// A view that shows one picture as its layer's contents, placed by the view's content mode.
#include <memory>

#include "ui/View.h"

namespace ui {

class Image;

class ImageView : public View {
public:
    static std::shared_ptr<ImageView> create(const Rect& frame = {});
    // A view sized to the picture (in points), at the origin.
    static std::shared_ptr<ImageView> createWithImage(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return _image; }
    void setImage(std::shared_ptr<Image> image);

    Size sizeThatFits(Size size) const override;

protected:
    ImageView() = default;

private:
    std::shared_ptr<Image> _image;
};

}  // namespace ui
