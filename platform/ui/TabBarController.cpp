/*
 * Keeps a list of child controllers, the index of the selected one and a tab bar that mirrors
 * both. Changes of the list or the index end in showSelected, which updates the bar, swaps the
 * child's view in and lays out the content. Taps arrive through the bar's delegate call and take
 * the same path once the controller's own delegate agrees. Before the view is loaded only the
 * index and the bar change; loadView catches up.
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/graphics/Screen.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<TabBarController> TabBarController::create() {
    auto controller = std::shared_ptr<TabBarController>(new TabBarController);
    controller->_tabBar = TabBar::create();
    // The bar holds its delegate weakly, so the controller can own the bar without a cycle.
    controller->_tabBar->setDelegate(std::static_pointer_cast<TabBarDelegate>(controller));
    return controller;
}

TabBarController::~TabBarController() = default;

void TabBarController::loadView() {
    auto view = View::create(Screen::mainScreen()->bounds());
    // The bar and the shown tab follow the view's size between layouts as well.
    _tabBar->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    view->addSubview(_tabBar);
    // Set before showSelected, which does nothing with views until one is loaded.
    setView(view);
    showSelected();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    // Nulls are dropped first, as the loops below dereference each entry.
    std::erase(controllers, nullptr);
    // Read before the list is replaced, because the index refers to the old one.
    auto selected = selectedViewController();
    for (auto& old : _viewControllers) {
        if (std::find(controllers.begin(), controllers.end(), old) != controllers.end()) continue;
        old->willMoveToParentViewController(nullptr);
        // viewIfLoaded avoids loading a view just to remove it, and a view that sits elsewhere is
        // left there.
        if (auto v = old->viewIfLoaded(); v && v->superview() && v->superview() == viewIfLoaded()) v->removeFromSuperview();
        old->removeFromParentViewController();
    }
    std::vector<std::shared_ptr<ViewController>> added;
    for (auto& c : controllers) {
        if (c->parentViewController().get() == this) continue;
        addChildViewController(c);
        added.push_back(c);
    }
    _viewControllers = std::move(controllers);
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (auto& c : _viewControllers) items.push_back(c->tabBarItem());
    _tabBar->setItems(std::move(items));
    // With B selected in A, B, C, the new list C, B gives index 1, while A, C gives 0. If nothing
    // was selected, the null pointer matches no entry and the first is taken.
    auto kept = std::find(_viewControllers.begin(), _viewControllers.end(), selected);
    if (_viewControllers.empty()) _selectedIndex = kNotFound;
    else _selectedIndex = kept != _viewControllers.end() ? static_cast<std::size_t>(kept - _viewControllers.begin()) : 0;
    showSelected();
    // Told last, when the list, the bar and any loaded view already show the new state.
    for (auto& c : added) c->didMoveToParentViewController(self());
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    // kNotFound is the largest size_t, so this one test also covers the state without a selection.
    return _selectedIndex < _viewControllers.size() ? _viewControllers[_selectedIndex] : nullptr;
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
    auto found = std::find(_viewControllers.begin(), _viewControllers.end(), controller);
    if (found == _viewControllers.end()) return;
    setSelectedIndex(static_cast<std::size_t>(found - _viewControllers.begin()));
}

void TabBarController::setSelectedIndex(std::size_t index) {
    if (index >= _viewControllers.size()) return;
    _selectedIndex = index;
    showSelected();
}

void TabBarController::tabBarDidSelectItem(TabBar&, const std::shared_ptr<TabBarItem>& item) {
    for (const auto& controller : _viewControllers) {
        if (controller->tabBarItem() != item) continue;
        auto delegate = _delegate.lock();
        // A refusal returns before anything has changed, so the bar still marks the old tab.
        if (delegate && !delegate->tabBarControllerShouldSelectViewController(*this, controller)) return;
        setSelectedViewController(controller);
        if (delegate) delegate->tabBarControllerDidSelectViewController(*this, controller);
        return;
    }
}

void TabBarController::showSelected() {
    auto selected = selectedViewController();
    _tabBar->setSelectedItem(selected ? selected->tabBarItem() : nullptr);
    if (!isViewLoaded()) return;
    auto shown = _shown.lock();
    // Taken from `_shown` and not from the index, which already names the new controller by now.
    if (shown && shown != selected && shown->viewIfLoaded()) shown->viewIfLoaded()->removeFromSuperview();
    _shown = selected;
    if (selected) {
        auto v = selected->view();
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        // Inserted at the back so that the bar stays on top; a view already in place is not
        // inserted again, as when the selected tab is chosen once more.
        if (v->superview().get() != view().get()) view()->insertSubview(v, 0);
    }
    layoutContent();
}

void TabBarController::layoutContent() {
    const Rect b = view()->bounds();
    // In a view 480 high the bar starts at 431 and the shown view gets the 431 points above it.
    _tabBar->setFrame({b.x(), b.maxY() - TabBar::kHeight, b.width(), TabBar::kHeight});
    if (auto shown = _shown.lock(); shown && shown->viewIfLoaded())
        shown->viewIfLoaded()->setFrame({b.x(), b.y(), b.width(), std::max(0.0, b.height() - TabBar::kHeight)});
}

void TabBarController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // Repeated after each layout of the view, so that both frames follow its current bounds.
    layoutContent();
}

bool TabBarController::isKindOfClassNamed(std::string_view name) const {
    return name == "TabBarController" || ViewController::isKindOfClassNamed(name);
}

}  // namespace ui
