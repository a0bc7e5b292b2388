/*
 * Adds a child controller and its view to a parent and takes them out again, either at once or
 * with a horizontal slide. Both animated calls build on the plain steps: showing adds the child
 * first and then slides it, while dismissing slides first and leaves the removal to the
 * animation's completion.
 */
#include "Orvix/TovUIElements/ContentControllerPresentation.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"

namespace orvix {

namespace {

constexpr double kSlideDuration = 0.2;

// Whichever controller the child belongs to lets it go.
void removeChild(const std::shared_ptr<ui::ViewController>& child) {
    // Asking for the view only if it is loaded avoids building one just to remove it.
    auto view = child->viewIfLoaded();
    // Either sign counts as shown, so a view left in a superview without a parent controller is
    // still removed. A repeated dismissal stops here.
    bool shown = child->parentViewController() || (view && view->superview());
    if (!shown) return;
    child->willMoveToParentViewController(nullptr);
    if (view) view->removeFromSuperview();
    child->removeFromParentViewController();
}

}  // namespace

void showContentViewController(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child) {
    if (!child) return;
    auto self = std::static_pointer_cast<ui::ViewController>(parent.shared_from_this());
    parent.addChildViewController(child);
    parent.view()->addSubview(child->view());
    child->didMoveToParentViewController(self);
}

void showContentViewControllerIsAnimated(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child,
                                         bool isAnimated) {
    if (isAnimated)
        showContentViewControllerAnimated(parent, child);
    else
        showContentViewController(parent, child);
}

void showContentViewControllerAnimated(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child) {
    if (!child) return;
    showContentViewController(parent, child);
    auto view = child->view();
    ui::Rect f = view->frame();
    // A view 300 wide starts at x -300, so its right edge lies at x 0 of the parent's view.
    view->setFrame({-f.width(), f.y(), f.width(), f.height()});
    ui::Rect target = view->bounds();
    ui::ViewAnimation::animateWithDuration(kSlideDuration, 0, {ui::AnimationCurve::EaseIn},
                                           [&] { view->setFrame(target); });
}

void dismissContentViewController(ui::ViewController&, const std::shared_ptr<ui::ViewController>& child) {
    if (child) removeChild(child);
}

void dismissContentViewControllerIsAnimated(ui::ViewController& parent, const std::shared_ptr<ui::ViewController>& child,
                                            bool isAnimated) {
    if (isAnimated)
        dismissContentViewControllerAnimated(parent, child);
    else
        dismissContentViewController(parent, child);
}

void dismissContentViewControllerAnimated(ui::ViewController&, const std::shared_ptr<ui::ViewController>& child) {
    if (!child) return;
    auto view = child->view();
    ui::Rect f = view->frame();
    // The completion holds its own shared pointer, so the child lives until the slide ends and
    // removeChild runs.
    ui::ViewAnimation::animateWithDuration(
        kSlideDuration, 0, {ui::AnimationCurve::EaseIn}, [&] { view->setFrame({-f.width(), f.y(), f.width(), f.height()}); },
        [child](bool) { removeChild(child); });
}

}  // namespace orvix
