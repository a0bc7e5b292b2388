#pragma once
// A view that shows one picture as its layer's contents, placed by the view's content mode. A template picture
// (ImageRenderingMode::AlwaysTemplate) is shown in the view's tint colour and follows tint changes.
#include <memory>

#include "platform/ui/View.h"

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
    void tintColorDidChange() override;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    ImageView() = default;

private:
    void updateContents();

    std::shared_ptr<Image> _image;
};

}  // namespace ui
