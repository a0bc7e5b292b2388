/*
 * Pairs a view with the rectangle it fills and prints the pair as text.
 */
#include "Orvix/Viewer/TOVLayoutSubViewInfo.h"

#include <fmt/format.h>

namespace orvix {

using namespace zentile;

TOVLayoutSubViewInfo::Ref TOVLayoutSubViewInfo::create() { return Ref(new TOVLayoutSubViewInfo()); }

TOVLayoutSubViewInfo::Ref TOVLayoutSubViewInfo::create(TOVViewInfo::Ref viewInfo, const ui::Rect& rect) {
    auto info = create();
    info->_viewInfo = std::move(viewInfo);
    info->_viewRect = rect;
    return info;
}

std::string TOVLayoutSubViewInfo::description() const {
    // The rectangle reads x, y, width, height, so the left half of a layout gives 0, 0, 0.5, 1 in
    // that order.
    return fmt::format("<TOVLayoutSubViewInfo rect: ({}, {}, {}, {}) view: {}>", _viewRect.origin.x, _viewRect.origin.y,
                       _viewRect.size.width, _viewRect.size.height,
                       _viewInfo ? _viewInfo->description() : std::string("(null)"));
}

}  // namespace orvix
