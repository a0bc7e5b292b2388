/*
 * Keeps a stack of child controllers and shows the top one's view between a navigation bar and a
 * toolbar. Stack changes update the children and the bar's items and then run showTop, which swaps
 * the visible view and calls layoutBars. The bar's items mirror the stack, so both must change
 * together. A tap on the bar's back button returns here through navigationBarShouldPopItem and
 * takes the same pop path as a call from code.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/ui/NavigationItem.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
    auto nav = std::shared_ptr<NavigationController>(new NavigationController);
    nav->_navigationBar = NavigationBar::create();
    nav->_navigationBar->setDelegate(std::static_pointer_cast<NavigationBarDelegate>(nav));
    nav->_toolbar = Toolbar::create();
    nav->_toolbar->setHidden(true);
    if (root) nav->setViewControllers({root}, false);
    return nav;
}

NavigationController::~NavigationController() {
    for (auto& c : _stack) c->removeObserver(this);
}

void NavigationController::loadView() {
    auto view = View::create(Screen::mainScreen()->bounds());
    view->addSubview(_navigationBar);
    view->addSubview(_toolbar);
    // Set before showTop, which leaves views alone until this one is loaded; controllers stacked
    // earlier appear here.
    setView(view);
    showTop(false);
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    std::erase(controllers, nullptr);
    for (auto& old : _stack) {
        // Controllers in both lists keep their parent and are told nothing of a removal.
        if (std::find(controllers.begin(), controllers.end(), old) != controllers.end()) continue;
        old->willMoveToParentViewController(nullptr);
        old->removeObserver(this);
        old->removeFromParentViewController();
    }
    for (auto& c : controllers) {
        if (c->parentViewController().get() == this) continue;
        addChildViewController(c);
    }
    _stack = std::move(controllers);
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : _stack) items.push_back(c->navigationItem());
    _navigationBar->setItems(std::move(items), animated);
    showTop(animated);
    // Reaches kept controllers as well as new ones, after showTop has run.
    for (auto& c : _stack)
        if (c->parentViewController().get() == this) c->didMoveToParentViewController(self());
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    if (!controller || std::find(_stack.begin(), _stack.end(), controller) != _stack.end()) return;
    addChildViewController(controller);
    _stack.push_back(controller);
    _navigationBar->pushNavigationItem(controller->navigationItem(), animated);
    showTop(animated);
    controller->didMoveToParentViewController(self());
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // The root stays: a stack of one or none answers null.
    if (_stack.size() < 2) return nullptr;
    auto top = _stack.back();
    top->willMoveToParentViewController(nullptr);
    _stack.pop_back();
    // Skipped if the bar shows another item, so that no other controller's item is lost.
    if (_navigationBar->topItem() == top->navigationItem()) _navigationBar->popNavigationItemAnimated(animated);
    showTop(animated);
    top->removeObserver(this);
    top->removeFromParentViewController();
    return top;
}

// Popping from the top and inserting at the front restores stack order: A, B, C, D leaves A and
// returns B, C, D.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    std::vector<std::shared_ptr<ViewController>> popped;
    while (_stack.size() > 1) popped.insert(popped.begin(), popViewControllerAnimated(animated));
    return popped;
}

// Answering true would make the bar pop once more: from A, B, C the call removes C, and B's item
// would follow.
bool NavigationController::navigationBarShouldPopItem(NavigationBar&, NavigationItem&) {
    popViewControllerAnimated(true);
    return false;  // the pop above took the item off the bar
}

void NavigationController::showTop(bool animated) {
    auto top = topViewController();
    auto shown = _shown.lock();
    if (top) {
        top->removeObserver(this);
        // Covered controllers keep their observer, so the callback reads the items of the current
        // top, not of the sender.
        std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
        top->addObserver(shared_from_this(), "toolbarItems", [weak](base::Object&, const std::string&) {
            if (auto nav = weak.lock(); nav && nav->topViewController()) nav->_toolbar->setItems(nav->topViewController()->toolbarItems());
        });
        _toolbar->setItems(top->toolbarItems());
    } else {
        _toolbar->setItems({});
    }
    // Asking for view() before this check would load it too early; loadView calls this method
    // again.
    if (!isViewLoaded()) return;
    TransitionScope scope(animated);
    if (shown && shown != top && shown->viewIfLoaded()) shown->viewIfLoaded()->removeFromSuperview();
    _shown = top;
    if (top) {
        auto v = top->view();
        // Index 0 puts it beneath both bars; a view already in place is not inserted again.
        if (v->superview().get() != view().get()) view()->insertSubview(v, 0);
    }
    layoutBars();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    _navigationBarHidden = hidden;
    _navigationBar->setHidden(hidden);
    if (isViewLoaded()) layoutBars();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    _toolbarHidden = hidden;
    _toolbar->setHidden(hidden);
    if (isViewLoaded()) layoutBars();
}

// Bars that show take their height off the content: in bounds from 0 to 480 with only the
// navigation bar, the content starts at 44 and is 436 high. The height stops at zero when the bars
// need more than there is. A hidden bar keeps its old frame.
void NavigationController::layoutBars() {
    Rect b = view()->bounds();
    double top = b.y(), bottom = b.maxY();
    if (!_navigationBarHidden) {
        _navigationBar->setFrame({b.x(), top, b.width(), NavigationBar::kHeight});
        top += NavigationBar::kHeight;
    }
    if (!_toolbarHidden) {
        _toolbar->setFrame({b.x(), bottom - Toolbar::kHeight, b.width(), Toolbar::kHeight});
        bottom -= Toolbar::kHeight;
    }
    if (auto shown = _shown.lock(); shown && shown->viewIfLoaded())
        shown->viewIfLoaded()->setFrame({b.x(), top, b.width(), std::max(0.0, bottom - top)});
}

void NavigationController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    layoutBars();
}

namespace {
NavigationController::AutorotationRule& autorotationRule() {
    static auto* rule = new NavigationController::AutorotationRule;  // main thread only, for the process's life
    return *rule;
}
}  // namespace

void NavigationController::setAutorotationRule(AutorotationRule rule) { autorotationRule() = std::move(rule); }

bool NavigationController::shouldAutorotate() const {
    const auto& rule = autorotationRule();
    // One rule serves all navigation controllers; an empty one brings back the inherited answer.
    return rule ? rule(*this) : ViewController::shouldAutorotate();
}

bool NavigationController::isKindOfClassNamed(std::string_view name) const {
    return name == "NavigationController" || ViewController::isKindOfClassNamed(name);
}

}  // namespace ui
