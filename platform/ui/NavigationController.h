#pragma once
// A stack of controllers with a navigation bar above and an optional toolbar below the top controller's view.
// Every controller of the stack is a child; only the top one's view is in the navigation controller's view, so
// pushing makes the old top disappear and the new one appear (at once; the animated flag is passed on). The bar
// shows the stack's navigation items and the toolbar the top controller's toolbar items (hidden by default).
// The back button pops. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Toolbar;

class NavigationController : public ViewController, public NavigationBarDelegate {
public:
    static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return _stack; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::shared_ptr<ViewController> topViewController() const { return _stack.empty() ? nullptr : _stack.back(); }
    // The top controller, or what it presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    const std::shared_ptr<NavigationBar>& navigationBar() const { return _navigationBar; }
    const std::shared_ptr<Toolbar>& toolbar() const { return _toolbar; }
    bool isNavigationBarHidden() const { return _navigationBarHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isToolbarHidden() const { return _toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated = false);

    // The rule an application installs for every navigation controller (as a category would); without one, yes.
    using AutorotationRule = std::function<bool(const NavigationController&)>;
    static void setAutorotationRule(AutorotationRule rule);
    bool shouldAutorotate() const override;

    void loadView() override;
    void viewDidLayoutSubviews() override;
    bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    NavigationController() = default;
    // Puts the top controller's view in place of the one shown, its items on the bars.
    void showTop(bool animated);
    void layoutBars();

    std::vector<std::shared_ptr<ViewController>> _stack;
    std::shared_ptr<NavigationBar> _navigationBar;
    std::shared_ptr<Toolbar> _toolbar;
    std::weak_ptr<ViewController> _shown;
    bool _navigationBarHidden = false;
    bool _toolbarHidden = true;
};

}  // namespace ui
