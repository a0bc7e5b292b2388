#pragma once
// The gestures page of the help screen: one image view ("gestureImageView", held weakly; the page's view owns it)
// showing the bundle image "GestureInfo" with each gesture's words and its mouse equivalent (GestureInfoPicture)
// on the brand's view background. Main thread only.
#include <memory>

#include "platform/ui/ViewController.h"

namespace ui {
class ImageView;
}

namespace orvix {

class InstructionsViewController : public ui::ViewController {
public:
    static std::shared_ptr<InstructionsViewController> create();

    std::shared_ptr<ui::ImageView> gestureImageView() const { return _gestureImageView.lock(); }

    void loadView() override;
    void viewDidLoad() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    InstructionsViewController() = default;

    std::weak_ptr<ui::ImageView> _gestureImageView;
};

}  // namespace orvix
