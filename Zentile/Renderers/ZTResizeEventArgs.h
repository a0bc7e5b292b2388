#pragma once
// The rectangle that goes with a renderer's viewSizeChanged event: the image renderer's earlier frame, the tile
// renderer's source rectangle.
#include <memory>

#include "Zentile/Events/ZTEventArgs.h"
#include "Zentile/Geometry/ZTRectangle.h"
#include "platform/graphics/Geometry.h"

namespace zentile {

class ZTResizeEventArgs : public ZTEventArgs {
public:
    // An all-zero frame.
    static std::shared_ptr<ZTResizeEventArgs> create();
    static std::shared_ptr<ZTResizeEventArgs> eventWithRect(const ui::Rect& rect);
    static std::shared_ptr<ZTResizeEventArgs> eventWithX(double x, double y, double width, double height);

    const ZTRectangle& frame() const { return _frame; }
    void setFrame(const ZTRectangle& frame) { _frame = frame; }

private:
    ZTResizeEventArgs() = default;

    ZTRectangle _frame;
};

}  // namespace zentile
