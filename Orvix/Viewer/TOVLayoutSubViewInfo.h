#pragma once
// One view of a layout and the cell it fills. The rectangle is in the layout's normalised coordinates: 0 to 1
// across the layout, origin at the bottom-left corner, y growing upwards (unlike the UI layer's own rectangles).
#include <memory>
#include <string>

#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/base/Object.h"
#include "platform/graphics/Geometry.h"

namespace orvix {

class TOVLayoutSubViewInfo : public base::Object {
public:
    using Ref = std::shared_ptr<TOVLayoutSubViewInfo>;

    // No view and the zero rectangle.
    static Ref create();
    static Ref create(TOVViewInfo::Ref viewInfo, const ui::Rect& rect);

    const TOVViewInfo::Ref& viewInfo() const { return _viewInfo; }
    void setViewInfo(TOVViewInfo::Ref viewInfo) { _viewInfo = std::move(viewInfo); }
    const ui::Rect& viewRect() const { return _viewRect; }
    void setViewRect(const ui::Rect& rect) { _viewRect = rect; }

    std::string description() const override;

private:
    TOVLayoutSubViewInfo() = default;

    TOVViewInfo::Ref _viewInfo;
    ui::Rect _viewRect;
};

}  // namespace orvix
