#pragma once
// The notice a collaboration participant sees where the presenter's images would be while the presenter shares
// none: one white, centred line of text, sized to fit and centred at every layout of the view.
//
// Main thread only. Plain create() is the only way to make one.
#include <memory>

#include "platform/ui/ViewController.h"

namespace ui {
class Label;
}

namespace orvix {

class HostNotSharingImagesViewController : public ui::ViewController {
public:
    // init
    static std::shared_ptr<HostNotSharingImagesViewController> create();

    const std::shared_ptr<ui::Label>& label() const { return _label; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    HostNotSharingImagesViewController() = default;

    std::shared_ptr<ui::Label> _label;
};

}  // namespace orvix
