#pragma once
// A row of controllers behind a tab bar: every controller is a child, the selected one's view fills the space
// above the bar (only that one is in the tab bar controller's view, so switching tabs makes the old one disappear
// and the new one appear). The bar shows each controller's tab bar item.
//
// Selecting in code (setSelectedIndex, setSelectedViewController) tells the delegate nothing; a tap on the bar
// asks the delegate's shouldSelectViewController, selects, then tells its didSelectViewController, as the
// platform does. Setting the controllers keeps the selected one when it is still among them, else selects the
// first. The delegate is held weakly. Main thread only.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) {
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) {}
};

class TabBarController : public ViewController, public TabBarDelegate {
public:
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);
    static std::shared_ptr<TabBarController> create();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return _viewControllers; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> selectedViewController() const;
    // Ignored for a controller that is not one of the tabs.
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    // kNotFound without controllers.
    std::size_t selectedIndex() const { return _selectedIndex; }
    void setSelectedIndex(std::size_t index);

    const std::shared_ptr<TabBar>& tabBar() const { return _tabBar; }
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { _delegate = std::move(delegate); }

    void loadView() override;
    void viewDidLayoutSubviews() override;
    void tabBarDidSelectItem(TabBar& bar, const std::shared_ptr<TabBarItem>& item) override;
    bool isKindOfClassNamed(std::string_view name) const override;

private:
    TabBarController() = default;
    // Puts the selected controller's view in place of the one shown.
    void showSelected();
    void layoutContent();

    std::vector<std::shared_ptr<ViewController>> _viewControllers;
    std::size_t _selectedIndex = kNotFound;
    std::shared_ptr<TabBar> _tabBar;
    std::weak_ptr<ViewController> _shown;
    std::weak_ptr<TabBarControllerDelegate> _delegate;
};

}  // namespace ui
