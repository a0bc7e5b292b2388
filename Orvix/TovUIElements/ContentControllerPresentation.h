#pragma once
// The UIViewController (Orvix) category: showing a controller as a child that covers part of a screen, and dismissing
// it, with or without a short slide from the left (0.2 s, ease-in, on the installed clock). The app controller's panes
// and the progress panel are shown this way. Main thread only.
#include <memory>

namespace ui {
class ViewController;
}

namespace orvix {

// Adds the child to the parent, its view to the parent's view (its frame as it is), and tells the child.
void showContentViewController(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child);
void showContentViewControllerIsAnimated(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child,
                                         bool isAnimated);
// As showContentViewController, then the child's view slides in from just left of its place to the rectangle of
// its own bounds.
void showContentViewControllerAnimated(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child);
// Tells the child it leaves, takes its view out and the child from whichever controller is its parent. A child
// that is not shown is left alone.
void dismissContentViewController(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child);
void dismissContentViewControllerIsAnimated(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child,
                                            bool isAnimated);
// Slides the child's view out to the left, then dismisses it as above.
void dismissContentViewControllerAnimated(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child);

}  // namespace orvix
