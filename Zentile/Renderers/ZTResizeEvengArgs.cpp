/*
 * Builds resize arguments around one rectangle: eventWithX packs its four numbers into a rectangle
 * for eventWithRect, which stores it in a new object from create.
 */
#include "Zentile/Renderers/ZTResizeEvengArgs.h"

namespace zentile {

std::shared_ptr<ZTResizeEvengArgs> ZTResizeEvengArgs::create() { return std::shared_ptr<ZTResizeEvengArgs>(new ZTResizeEvengArgs); }

std::shared_ptr<ZTResizeEvengArgs> ZTResizeEvengArgs::eventWithRect(const ui::Rect& rect) {
    auto args = create();
    args->_frame = ZTRectangle(rect);
    return args;
}

std::shared_ptr<ZTResizeEvengArgs> ZTResizeEvengArgs::eventWithX(double x, double y, double width, double height) {
    return eventWithRect({x, y, width, height});
}

}  // namespace zentile
