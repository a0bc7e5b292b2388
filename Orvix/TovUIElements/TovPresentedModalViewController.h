#pragma once
// The base of the screens the application presents over its main interface: its own top navigation bar and
// bottom toolbar, a constraint that keeps the top bar clear of the status bar, the brand background, and a
// delegate that dismisses it and may take workflow actions from it.
//
// loadView builds the frame every such screen shares, in code: a view with the top bar (its top edge the
// statusBarConstraint below the view's top) and the bottom toolbar, both across the full width; subclasses call it
// first and add their content between the bars (contentFrame). The status-bar spacing is 20 points on a phone, and
// on a tablet while the application runs in split-screen multitasking (asked of the application delegate), else
// 0; it is worked out again when the view loads, at every constraint update (rotation, a change of multitasking)
// and each time the screen is shown.
//
// The outlets and the delegate are held weakly. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "Orvix/TovUIElements/TovPresentedViewControllerDelegate.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"
#include "platform/ui/ViewController.h"

namespace ui {
enum class AlertActionStyle : long;
class BarButtonItem;
class LayoutConstraint;
class NavigationBar;
class ScrollView;
class Toolbar;
}  // namespace ui

namespace orvix {

class TovPresentedModalViewController : public ui::ViewController {
public:
    static constexpr double kStatusBarHeight = 20;
    static std::shared_ptr<TovPresentedModalViewController> create();

    std::shared_ptr<ui::NavigationBar> topNavigationBar() const { return _topNavigationBar.lock(); }
    void setTopNavigationBar(std::weak_ptr<ui::NavigationBar> bar) { _topNavigationBar = std::move(bar); }
    std::shared_ptr<ui::Toolbar> bottomToolbar() const { return _bottomToolbar.lock(); }
    void setBottomToolbar(std::weak_ptr<ui::Toolbar> toolbar) { _bottomToolbar = std::move(toolbar); }
    std::shared_ptr<ui::LayoutConstraint> statusBarConstraint() const { return _statusBarConstraint.lock(); }
    void setStatusBarConstraint(std::weak_ptr<ui::LayoutConstraint> constraint) {
        _statusBarConstraint = std::move(constraint);
    }
    std::shared_ptr<TovPresentedViewControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TovPresentedViewControllerDelegate> delegate) { _delegate = std::move(delegate); }

    void loadView() override;
    void viewDidLoad() override;
    void updateViewConstraints() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void updateConstraintsForIphone();

    // The part of the view between the bars, in the view's coordinates.
    ui::Rect contentFrame();
    // The items on the left and the right of the top bar's current navigation item, when there are.
    std::shared_ptr<ui::BarButtonItem> topLeftItem() const;
    std::shared_ptr<ui::BarButtonItem> topRightItem() const;
    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    TovPresentedModalViewController() = default;
    // For loadView of a screen whose content scrolls: a scroll view ("scrollView") added to the view and held
    // between the bars and across the full width by constraints.
    std::shared_ptr<ui::ScrollView> addContentScrollView();
    // For viewDidLoad of a form: the brand style, and on a tablet the size of the popover it shows in (375 by
    // 500) with the content not scrolling.
    void applyFormStyle(const std::shared_ptr<ui::ScrollView>& scroll);
    // The title of the top bar's item, "Cancel" on its left and the confirming item (done style) on its right,
    // both sent to this screen.
    void setTopBarItems(const std::string& title, base::Selector cancelAction, const std::string& confirmTitle,
                        base::Selector confirmAction);
    // Hands the action to the delegate when it takes workflow actions, else asks it to dismiss this screen;
    // nothing without a delegate. The screen stays alive for the call, as the action may replace it.
    void performActionOrDismiss(const base::Dictionary& action);
    // An alert with the title, the message and one "OK" of the style.
    void presentOKAlert(const std::optional<std::string>& title, const std::optional<std::string>& message,
                        ui::AlertActionStyle okStyle);

private:
    std::weak_ptr<ui::NavigationBar> _topNavigationBar;
    std::weak_ptr<ui::Toolbar> _bottomToolbar;
    std::weak_ptr<ui::LayoutConstraint> _statusBarConstraint;
    std::weak_ptr<TovPresentedViewControllerDelegate> _delegate;
};

}  // namespace orvix
