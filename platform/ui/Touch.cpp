/*
 * Tracks one touch in its root view's coordinates, keeping the latest and previous points and
 * converting them to another view's coordinates on request.
 */
#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<Touch> Touch::create(std::shared_ptr<View> root, Point location, double timestamp) {
    auto touch = std::shared_ptr<Touch>(new Touch);
    touch->_root = root;
    // Both points start equal, so a touch that hasn't moved shows no displacement.
    touch->_location = touch->_previousLocation = location;
    touch->_timestamp = timestamp;
    return touch;
}

void Touch::moveTo(Point location, double timestamp) {
    _previousLocation = _location;
    _location = location;
    _timestamp = timestamp;
}

Point Touch::convert(Point rootLocation, const View* view) const {
    auto root = _root.lock();
    // Without a view, or once the root is gone, the point stays in root coordinates.
    if (!view || !root) return rootLocation;
    return view->convertPointFromView(rootLocation, root.get());
}

Point Touch::locationInView(const View* view) const { return convert(_location, view); }
Point Touch::previousLocationInView(const View* view) const { return convert(_previousLocation, view); }

}  // namespace ui
