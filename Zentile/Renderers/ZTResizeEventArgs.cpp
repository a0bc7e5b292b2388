/*
 * Wraps a rectangle as event arguments: both factories with values end in eventWithRect, which
 * takes a new object from create and converts the rectangle into its frame.
 */
#include "Zentile/Renderers/ZTResizeEventArgs.h"

namespace zentile {

std::shared_ptr<ZTResizeEventArgs> ZTResizeEventArgs::create() { return std::shared_ptr<ZTResizeEventArgs>(new ZTResizeEventArgs); }

std::shared_ptr<ZTResizeEventArgs> ZTResizeEventArgs::eventWithRect(const ui::Rect& rect) {
    auto args = create();
    args->_frame = ZTRectangle(rect);
    return args;
}

std::shared_ptr<ZTResizeEventArgs> ZTResizeEventArgs::eventWithX(double x, double y, double width, double height) {
    return eventWithRect({x, y, width, height});
}

}  // namespace zentile
