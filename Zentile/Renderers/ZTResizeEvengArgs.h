#pragma once
// The same record as ZTResizeEventArgs under its other (misspelt) name; nothing in the system makes one.
#include <memory>

#include "Zentile/Events/ZTEventArgs.h"
#include "Zentile/Geometry/ZTRectangle.h"
#include "platform/graphics/Geometry.h"

namespace zentile {

class ZTResizeEvengArgs : public ZTEventArgs {
public:
    // An all-zero frame.
    static std::shared_ptr<ZTResizeEvengArgs> create();
    static std::shared_ptr<ZTResizeEvengArgs> eventWithRect(const ui::Rect& rect);
    static std::shared_ptr<ZTResizeEvengArgs> eventWithX(double x, double y, double width, double height);

    const ZTRectangle& frame() const { return _frame; }
    void setFrame(const ZTRectangle& frame) { _frame = frame; }

private:
    ZTResizeEvengArgs() = default;

    ZTRectangle _frame;
};

}  // namespace zentile
