/*
 * Builds a view with a bar at each end, keeps the space above the top bar up to date, and gives
 * subclasses helpers to fill and run the screen. loadView creates the bars and constraints and
 * stores them in weak outlets, which the spacing, content frame and bar item methods read back. So
 * loadView has to run before them, and the scroll view from addContentScrollView is what
 * applyFormStyle takes later. A screen's result leaves through the delegate in
 * performActionOrDismiss.
 */
#include "Orvix/TovUIElements/TovPresentedModalViewController.h"

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Device/TovDeviceUtilities.h"
#include "Orvix/Services/AppServices.h"
#include "platform/base/Bundle.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

namespace orvix {

using ui::LayoutAttribute;
using ui::LayoutConstraint;

std::shared_ptr<TovPresentedModalViewController> TovPresentedModalViewController::create() {
    // The constructor is protected, so std::make_shared could not reach it; a member function can
    // call new.
    return std::shared_ptr<TovPresentedModalViewController>(new TovPresentedModalViewController);
}

void TovPresentedModalViewController::loadView() {
    auto view = ui::View::create(ui::Screen::mainScreen()->bounds());
    auto bar = ui::NavigationBar::create({0, 0, view->bounds().width(), ui::NavigationBar::kHeight});
    bar->setIdentifier("topNavigationBar");
    // This item is the one topItem() finds later. Without it setTopBarItems would return early,
    // and topLeftItem and topRightItem would give nullptr.
    bar->pushNavigationItem(ui::NavigationItem::create(title()), false);
    auto toolbar = ui::Toolbar::create();
    toolbar->setIdentifier("bottomToolbar");
    view->addSubview(bar);
    view->addSubview(toolbar);
    // Kept in a variable because updateConstraintsForIphone changes its constant afterwards; the 0
    // here holds until viewDidLoad.
    auto statusBar = LayoutConstraint::create(bar, LayoutAttribute::Top, view, LayoutAttribute::Top, 1, 0);
    view->addConstraint(statusBar);
    view->addConstraint(LayoutConstraint::create(bar, LayoutAttribute::Left, view, LayoutAttribute::Left, 1, 0));
    view->addConstraint(LayoutConstraint::create(bar, LayoutAttribute::Right, view, LayoutAttribute::Right, 1, 0));
    view->addConstraint(LayoutConstraint::create(bar, LayoutAttribute::Height, ui::NavigationBar::kHeight));
    view->addConstraint(LayoutConstraint::create(toolbar, LayoutAttribute::Bottom, view, LayoutAttribute::Bottom, 1, 0));
    view->addConstraint(LayoutConstraint::create(toolbar, LayoutAttribute::Left, view, LayoutAttribute::Left, 1, 0));
    view->addConstraint(LayoutConstraint::create(toolbar, LayoutAttribute::Right, view, LayoutAttribute::Right, 1, 0));
    view->addConstraint(LayoutConstraint::create(toolbar, LayoutAttribute::Height, ui::Toolbar::kHeight));
    setView(view);
    // The local shared pointers end with this method. From then on the bars live as subviews and
    // the constraint through the view that it was added to, so these weak outlets expire together
    // with the view.
    _topNavigationBar = bar;
    _bottomToolbar = toolbar;
    _statusBarConstraint = statusBar;
}

void TovPresentedModalViewController::viewDidLoad() {
    updateConstraintsForIphone();
    ui::ViewController::viewDidLoad();
}

void TovPresentedModalViewController::updateViewConstraints() {
    updateConstraintsForIphone();
    ui::ViewController::updateViewConstraints();
}

void TovPresentedModalViewController::viewWillAppear(bool animated) { ui::ViewController::viewWillAppear(animated); }

void TovPresentedModalViewController::viewDidAppear(bool animated) {
    updateConstraintsForIphone();
    ui::ViewController::viewDidAppear(animated);
}

void TovPresentedModalViewController::didReceiveMemoryWarning() { ui::ViewController::didReceiveMemoryWarning(); }

// Sets the gap above the top bar and applies the brand style again. A phone gets 20 with or
// without multitasking; a tablet gets 20 with it and 0 without, and a missing application delegate
// counts as no multitasking. The constant is replaced, not added to, so repeated calls do not pile
// up. The view has to exist by now.
void TovPresentedModalViewController::updateConstraintsForIphone() {
    bool multitasking = false;
    if (auto services = AppServices::applicationDelegate()) multitasking = services->isMultitasking();
    if (auto constraint = statusBarConstraint())
        constraint->setConstant(TovDeviceUtilities::isIPhone() || multitasking ? kStatusBarHeight : 0.0);
    BrandingStyle::applyViewStyle(*view());
}

ui::Rect TovPresentedModalViewController::contentFrame() {
    auto v = view();
    // The bars get their frames from constraints, so a pending layout has to be carried out before
    // those frames are read.
    v->layoutIfNeeded();
    ui::Rect b = v->bounds();
    double top = b.minY(), bottom = b.maxY();
    if (auto bar = topNavigationBar(); bar && !bar->isHidden()) top = bar->frame().maxY();
    if (auto toolbar = bottomToolbar(); toolbar && !toolbar->isHidden()) bottom = toolbar->frame().minY();
    // A hidden or missing bar leaves its space to the content. In a view 600 high, with the top
    // bar ending at 64 and the toolbar starting at 556, the height is 492; with the toolbar hidden
    // it is 536. Should the bars overlap, the height is 0 and not negative.
    return {b.x(), top, b.width(), std::max(0.0, bottom - top)};
}

bool TovPresentedModalViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "TovPresentedModalViewController" || ui::ViewController::isKindOfClassNamed(name);
}

// Gives nullptr when the bar is gone, when it has no item and when the item has no left button, so
// one test is enough for the caller.
std::shared_ptr<ui::BarButtonItem> TovPresentedModalViewController::topLeftItem() const {
    auto bar = topNavigationBar();
    return bar && bar->topItem() ? bar->topItem()->leftBarButtonItem() : nullptr;
}

std::shared_ptr<ui::BarButtonItem> TovPresentedModalViewController::topRightItem() const {
    auto bar = topNavigationBar();
    return bar && bar->topItem() ? bar->topItem()->rightBarButtonItem() : nullptr;
}

std::shared_ptr<ui::ScrollView> TovPresentedModalViewController::addContentScrollView() {
    auto root = view();
    // This frame is only where the scroll view starts; the constraints below then keep it in place
    // when the view is resized or the top bar moves. They refer to both bars, so the bars have to
    // exist before this call.
    auto scroll = ui::ScrollView::create(contentFrame());
    scroll->setIdentifier("scrollView");
    root->addSubview(scroll);
    root->addConstraint(LayoutConstraint::create(scroll, LayoutAttribute::Top, topNavigationBar(), LayoutAttribute::Bottom, 1, 0));
    root->addConstraint(LayoutConstraint::create(scroll, LayoutAttribute::Bottom, bottomToolbar(), LayoutAttribute::Top, 1, 0));
    root->addConstraint(LayoutConstraint::create(scroll, LayoutAttribute::Left, root, LayoutAttribute::Left, 1, 0));
    root->addConstraint(LayoutConstraint::create(scroll, LayoutAttribute::Right, root, LayoutAttribute::Right, 1, 0));
    return scroll;
}

void TovPresentedModalViewController::applyFormStyle(const std::shared_ptr<ui::ScrollView>& scroll) {
    BrandingStyle::applyViewStyle(*view());
    // On a phone neither the size nor the scrolling is touched. On a tablet the size is set even
    // when scroll is null.
    if (TovDeviceUtilities::isIPad()) {
        setPreferredContentSize({375, 500});
        if (scroll) scroll->setScrollEnabled(false);
    }
}

void TovPresentedModalViewController::setTopBarItems(const std::string& title, base::Selector cancelAction,
                                                     const std::string& confirmTitle, base::Selector confirmAction) {
    auto bar = topNavigationBar();
    auto item = bar ? bar->topItem() : nullptr;
    if (!item) return;
    const auto& bundle = base::Bundle::mainBundle();
    // The buttons get a weak target. The screen owns its view, and through it the bar, the item
    // and the buttons, so a strong pointer back would close a cycle and keep the screen alive.
    // shared_from_this also needs the screen to be owned by a shared_ptr already, which rules out
    // a call from a constructor.
    std::weak_ptr<base::Object> self = shared_from_this();
    item->setTitle(title);
    item->setLeftBarButtonItem(ui::BarButtonItem::create(bundle->localizedString("Cancel"),
                                                         ui::BarButtonItemStyle::Bordered, self, std::move(cancelAction)));
    item->setRightBarButtonItem(
        ui::BarButtonItem::create(confirmTitle, ui::BarButtonItemStyle::Done, self, std::move(confirmAction)));
}

void TovPresentedModalViewController::performActionOrDismiss(const base::Dictionary& action) {
    // delegate() returns a strong pointer, so the delegate too stays alive until the call has
    // ended.
    auto target = delegate();
    if (!target) return;
    auto keep = shared_from_this();
    // Just one of the two is called. A delegate that takes actions gets no separate request to
    // dismiss, so closing the screen is then up to its performAction.
    if (target->respondsToPerformAction())
        target->performAction(action);
    else
        target->dismissPresentedViewController(*this);
}

void TovPresentedModalViewController::presentOKAlert(const std::optional<std::string>& title,
                                                     const std::optional<std::string>& message,
                                                     ui::AlertActionStyle okStyle) {
    auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::Alert);
    // The action carries no handler, so the caller is not told when the alert is closed.
    alert->addAction(ui::AlertAction::actionWithTitle(base::Bundle::mainBundle()->localizedString("OK"), okStyle));
    presentViewController(alert, true);
}

}  // namespace orvix
