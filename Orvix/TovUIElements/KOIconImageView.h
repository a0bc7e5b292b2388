#pragma once
// The small key-object marker at the left edge of an image cell: the application image "KOIconImageViewer".
// Main thread only.
#include <memory>

#include "platform/ui/ImageView.h"

namespace orvix {

class KOIconImageView : public ui::ImageView {
public:
    static std::shared_ptr<KOIconImageView> create(const ui::Rect& frame = {});

    // In a superview: x 5, y (superview height / 2 - 25), 14 x 18 points; without one, nothing changes.
    void calculatePosition();
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    KOIconImageView() = default;
};

}  // namespace orvix
