#include "Walk.h"

#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace demo {

// Back in one cell, the first series browsed by touch in the window.
int Walk::navigate(const net::URL& server) {
    if (!post(server, "/_control/layout?session=&name=1x1") || !cellsShowPictures(1, "1x1")) return 1;
    auto layout = layoutView();
    auto cells = layout ? layout->orderedCellViewControllers() : nullptr;
    if (!cells || cells->empty()) return 1;
    auto cell = cells->front()->view();
    const auto frame = cell->convertRectToView(cell->bounds(), _delegate->window().get());
    auto at = [&](double x, double y) { return ui::Point{frame.x() + frame.width() * x, frame.y() + frame.height() * y}; };
    auto& touches = *_touches;
    auto settle = [&] { base::RunLoop::main().runFor(0.3); };
    touches.drag(at(0.5, 0.35), at(0.5, 0.55), 6);  // slices
    settle();
    touches.tap(at(0.5, 0.1));  // the top fifth: one slice
    settle();
    touches.tap(at(0.5, 0.5));  // tap, then drag: window and level
    auto finger = touches.touchDown(at(0.5, 0.5), 2);
    touches.touchMove(finger, at(0.55, 0.47));
    touches.touchMove(finger, at(0.6, 0.44));
    touches.touchUp(finger);
    settle();
    auto two = touches.touchesDown({at(0.44, 0.5), at(0.56, 0.5)});  // a pinch: zoom
    touches.touchesMove({{two[0], at(0.41, 0.5)}, {two[1], at(0.59, 0.5)}});
    touches.touchesMove({{two[0], at(0.38, 0.5)}, {two[1], at(0.62, 0.5)}});
    touches.touchesUp(two);
    settle();
    two = touches.touchesDown({at(0.44, 0.5), at(0.56, 0.5)});  // a two-finger drag: pan
    touches.touchesMove({{two[0], at(0.46, 0.53)}, {two[1], at(0.58, 0.53)}});
    touches.touchesMove({{two[0], at(0.48, 0.56)}, {two[1], at(0.6, 0.56)}});
    touches.touchesUp(two);
    base::RunLoop::main().runFor(1.0);  // the final pictures
    return picture("orvix-navigate") ? 0 : 1;
}

}  // namespace demo
