/*
 * Drives a controller through its life: the view is loaded when first asked for, and from then on
 * window moves push a four-state appearance value forward and fire the lifecycle hooks. Presenting
 * and dismissing work mostly by adding and removing views, so the hooks follow from those moves;
 * where no window is involved, the same begin and end calls are made by hand. A thread-local flag,
 * set by a scope object around these steps, carries "animated" to hooks reached through view
 * moves. Ownership runs downwards, from presenter to presented and from parent to child, and the
 * links back up are weak.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/PopoverPresentationController.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// View moves carry no animated argument, so the step that causes them leaves its flag here for
// viewWillMoveToWindow and endAppearanceTransition to read. It is false outside any
// TransitionScope.
thread_local bool t_transitionAnimated = false;

// Posting instead of calling means a completion cannot run while the presentation code is still on
// the stack changing links and views. An empty function is not posted.
void completeLater(std::function<void()> completion) {
    if (completion) base::RunLoop::main().post(std::move(completion));
}

constexpr Size kFormSheetSize{540, 620};
constexpr double kPageSheetWidth = 768;

}  // namespace

// The constructor is protected, so make_shared could not reach it. The object must be owned by a
// shared_ptr, because self() relies on shared_from_this.
std::shared_ptr<ViewController> ViewController::create() {
    return std::shared_ptr<ViewController>(new ViewController);
}

ViewController::~ViewController() = default;

// ---- the view

std::shared_ptr<View> ViewController::view() {
    // The view is stored before viewDidLoad runs, so a call to view() from there returns it
    // instead of loading again. A loadView override must not call view() before it has set one, as
    // that would recurse. One that sets none gets a plain view of the screen's size.
    if (!_view) {
        loadView();
        if (!_view) setView(View::create(Screen::mainScreen()->bounds()));
        viewDidLoad();
    }
    return _view;
}

void ViewController::setView(std::shared_ptr<View> view) {
    // The old view loses its link to this controller before it is replaced, so two views do not
    // both report to it. Setting the same view again just renews the link.
    if (_view && _view != view) _view->setViewController({});
    _view = std::move(view);
    if (_view) _view->setViewController(self());
}

std::shared_ptr<View> ViewController::viewWithIdentifier(const std::string& identifier) {
    return view()->viewWithIdentifier(identifier);
}

void ViewController::loadView() { setView(View::create(Screen::mainScreen()->bounds())); }

void ViewController::viewDidLoad() {}
void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}
void ViewController::viewWillLayoutSubviews() {}
void ViewController::viewDidLayoutSubviews() {}
void ViewController::updateViewConstraints() {}
void ViewController::didReceiveMemoryWarning() {}

void ViewController::viewWillTransitionToSize(const Size& size,
                                              const std::shared_ptr<TransitionCoordinator>& coordinator) {
    // Iterates over a copy, since an override may add or remove children while the change is
    // passed on. The local pointer to the presented controller likewise keeps it alive if its
    // override dismisses it.
    auto children = _children;
    for (const auto& child : children) child->viewWillTransitionToSize(size, coordinator);
    if (auto presented = _presentedViewController) presented->viewWillTransitionToSize(size, coordinator);
}

void ViewController::traitCollectionDidChange(const TraitCollection&) {}

// ---- appearance

bool ViewController::isTransitionAnimated() { return t_transitionAnimated; }

// Scopes nest: each remembers the value it found and puts it back, so a dismissal made inside
// another step does not disturb the outer step's flag.
ViewController::TransitionScope::TransitionScope(bool animated) : _previous(t_transitionAnimated) {
    t_transitionAnimated = animated;
}

ViewController::TransitionScope::~TransitionScope() { t_transitionAnimated = _previous; }

// The state changes before the hook is called, so a repeated call from inside the hook returns at
// once. A reversal midway is accepted: Appearing goes straight to Disappearing, and viewDidAppear
// is then not called for that round. The local reference keeps the controller alive if the hook
// drops the last other one.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    auto keep = self();
    if (appearing) {
        if (_appearance == Appearance::Appearing || _appearance == Appearance::Appeared) return;
        _appearance = Appearance::Appearing;
        viewWillAppear(animated);
    } else {
        if (_appearance == Appearance::Disappearing || _appearance == Appearance::Disappeared) return;
        _appearance = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
}

void ViewController::endAppearanceTransition() {
    auto keep = self();
    // Takes the flag from the current scope, not from the matching begin call, so both calls
    // belong inside one TransitionScope to report the same value.
    bool animated = t_transitionAnimated;
    if (_appearance == Appearance::Appearing) {
        _appearance = Appearance::Appeared;
        viewDidAppear(animated);
    } else if (_appearance == Appearance::Disappearing) {
        _appearance = Appearance::Disappeared;
        viewDidDisappear(animated);
    }
}

void ViewController::viewWillMoveToWindow(bool toWindow) { beginAppearanceTransition(toWindow, t_transitionAnimated); }

void ViewController::viewDidMoveToWindow() { endAppearanceTransition(); }

// ---- presentation

ModalPresentationStyle ViewController::effectivePresentationStyle(const TraitCollection& traits) const {
    // Once a popover controller exists, it decides how the popover adapts. Without one, the
    // popover falls under the sheet rule below.
    if (_modalPresentationStyle == ModalPresentationStyle::Popover && _popoverPresentationController)
        return _popoverPresentationController->adaptedStyle(traits);
    bool sheet = _modalPresentationStyle == ModalPresentationStyle::FormSheet ||
                 _modalPresentationStyle == ModalPresentationStyle::PageSheet ||
                 _modalPresentationStyle == ModalPresentationStyle::Popover;
    // Anything but a regular width counts as compact here, an unspecified size class included.
    if (sheet && traits.horizontalSizeClass != UserInterfaceSizeClass::Regular) return ModalPresentationStyle::FullScreen;
    return _modalPresentationStyle;
}

Rect ViewController::presentedFrame(const Rect& windowBounds, const TraitCollection& traits) const {
    switch (effectivePresentationStyle(traits)) {
        case ModalPresentationStyle::FormSheet:
        case ModalPresentationStyle::Popover: {
            // The preferred size counts when both sides are positive; 300 x 0 gives the default
            // 540 x 620. The result is then cut to the window and centred: in a 1024 x 768 window
            // at the origin, the default lands at x 512 - 270 = 242 and y 384 - 310 = 74.
            Size size = _preferredContentSize.width > 0 && _preferredContentSize.height > 0 ? _preferredContentSize
                                                                                              : kFormSheetSize;
            size = {std::min(size.width, windowBounds.width()), std::min(size.height, windowBounds.height())};
            return {windowBounds.midX() - size.width * 0.5, windowBounds.midY() - size.height * 0.5, size.width,
                    size.height};
        }
        case ModalPresentationStyle::PageSheet: {
            // In a window 1024 points wide the sheet starts at x 512 - 384 = 128; a window
            // narrower than 768 is filled from edge to edge.
            double width = std::min(kPageSheetWidth, windowBounds.width());
            return {windowBounds.midX() - width * 0.5, windowBounds.y(), width, windowBounds.height()};
        }
        default: return windowBounds;
    }
}

void ViewController::setPreferredContentSize(Size size) {
    _preferredContentSize = size;
    adaptPresentation();  // a form sheet on screen follows its content size
}

void ViewController::adaptPresentation() {
    // Reads _view rather than calling view(), so a change of size or traits does not load a view
    // early. Nothing is placed until the view is in a window.
    if (!presentingViewController() || !_view) return;
    if (auto window = _view->window()) placePresentedView(*window);
}

std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() {
    // The object outlives a change of style: it is withheld while another style is set and handed
    // out again when the popover style returns.
    if (_modalPresentationStyle != ModalPresentationStyle::Popover) return nullptr;
    if (!_popoverPresentationController) {
        _popoverPresentationController.reset(new PopoverPresentationController);
        _popoverPresentationController->_presented = self();
    }
    return _popoverPresentationController;
}

void ViewController::placePresentedView(const Window& window) {
    auto traits = window.traitCollection();
    // An anchored popover gets its frame from its controller and no flexible edges, so a resize of
    // the window does not stretch it; adaptPresentation computes the place anew.
    if (_popoverPresentationController && effectivePresentationStyle(traits) == ModalPresentationStyle::Popover) {
        _view->setFrame(_popoverPresentationController->frameInWindow(window));
        _view->setAutoresizingMask(AutoresizingNone);
        return;
    }
    _view->setFrame(presentedFrame(window.bounds(), traits));
    auto style = effectivePresentationStyle(traits);
    // Flexible margins keep a sheet's size while the space around it changes; the other styles
    // stretch with the window. A popover reaches this line when it has no popover controller, and
    // is then treated as a form sheet.
    _view->setAutoresizingMask(style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::Popover
                                   ? AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                                         AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin
                                   : AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
}

std::shared_ptr<ViewController> ViewController::presentationHost() {
    auto host = self();
    while (auto parent = host->parentViewController()) host = parent;
    return host;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    // A null controller or the controller itself is ignored, and the completion is dropped, as it
    // is in the two refusals below. Callers cannot count on the completion to learn that a
    // presentation was refused.
    if (!controller || controller.get() == this) return;
    if (auto host = presentationHost(); host.get() != this) {
        host->presentViewController(std::move(controller), animated, std::move(completion));
        return;
    }
    if (_presentedViewController) {
        spdlog::warn("Attempt to present {} on {} which is already presenting {}", controller->description(),
                     description(), _presentedViewController->description());
        return;
    }
    // A second presenter would overwrite the weak link to the first while the first still held the
    // controller.
    if (controller->presentingViewController()) {
        spdlog::warn("Attempt to present {} which is already presented", controller->description());
        return;
    }
    // Both links are set before the view loads or moves, so viewDidLoad and viewWillAppear of the
    // presented controller can already see its presenter.
    _presentedViewController = controller;
    controller->_presentingViewController = self();
    TransitionScope scope(animated);
    auto window = _view ? _view->window() : nullptr;
    if (window) {
        auto traits = window->traitCollection();
        // Loading comes before the style is read, so a style or content size set in viewDidLoad
        // still takes effect. The view is then placed before it is added, so viewWillAppear finds
        // it with its final frame.
        auto presented = controller->view();
        auto style = controller->effectivePresentationStyle(traits);
        controller->placePresentedView(*window);
        if (style == ModalPresentationStyle::Popover && controller->_popoverPresentationController)
            controller->_popoverPresentationController->presentationWillBegin(window);
        window->addSubview(presented);
        // Of all the styles, just full screen removes the presenter's view. This happens after the
        // new view is in, so the presented controller appears before the presenter disappears.
        if (style == ModalPresentationStyle::FullScreen) {
            if (auto super = _view->superview()) {
                auto& siblings = super->subviews();
                _coveredSuperview = super;
                // The position must be taken before the removal, for the dismissal to restore the
                // same stacking order. With siblings a, view, b the index is 1.
                _coveredIndex = static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), _view) - siblings.begin());
                _view->removeFromSuperview();
            }
        }
    } else {
        // With no window to join, the view is neither loaded nor added here, and the two calls
        // stand in for the move that would have fired the hooks.
        controller->beginAppearanceTransition(true, animated);
        controller->endAppearanceTransition();
    }
    completeLater(std::move(completion));
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    // A controller that presents something takes that down and stays up itself; one that presents
    // nothing passes the call to its presenter, whose own slot is filled, so the call goes no
    // further. With neither, the completion still runs.
    if (!_presentedViewController) {
        if (auto presenter = presentingViewController()) {
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
            return;
        }
        completeLater(std::move(completion));
        return;
    }
    // Keep the chain alive while it is taken apart, top first.
    auto dismissed = std::move(_presentedViewController);
    _presentedViewController.reset();
    // For a chain A, B, C, dismissing on A first has B take down C. If C covered B, this puts B's
    // view back in the window, where the code below can find and remove it. No completion is
    // passed on, so the caller's runs once, at the end.
    if (dismissed->_presentedViewController) dismissed->dismissViewControllerAnimated(animated);
    dismissed->_presentingViewController.reset();
    TransitionScope scope(animated);
    // The covered view returns before the dismissed one leaves, so the window is not left empty
    // between the two. The record is cleared first, so hooks fired by the insertion cannot lead to
    // a second one.
    if (auto super = _coveredSuperview.lock()) {
        _coveredSuperview.reset();
        super->insertSubview(_view, _coveredIndex);
    }
    if (dismissed->_view && dismissed->_view->window()) {
        dismissed->_view->removeFromSuperview();
    } else {
        // Covers a view that was not loaded or is in no window. If the controller has already
        // disappeared, both calls do nothing.
        dismissed->beginAppearanceTransition(false, animated);
        dismissed->endAppearanceTransition();
    }
    if (dismissed->_popoverPresentationController) dismissed->_popoverPresentationController->presentationDidEnd();
    completeLater(std::move(completion));
}

// ---- children

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this) return;
    if (child->parentViewController().get() == this) return;
    // A child has one parent at a time, so it leaves the old one first. During
    // willMoveToParentViewController it is in no parent's list and its parent link is empty.
    if (child->parentViewController()) child->removeFromParentViewController();
    child->willMoveToParentViewController(self());
    _children.push_back(child);
    child->_parent = self();
}

void ViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    // The parent's list may hold the last strong reference; without this one, the erase could
    // destroy the controller while its own method is running.
    auto keep = self();
    std::erase(parent->_children, keep);
    _parent.reset();
    didMoveToParentViewController(nullptr);
}

void ViewController::willMoveToParentViewController(const std::shared_ptr<ViewController>&) {}
void ViewController::didMoveToParentViewController(const std::shared_ptr<ViewController>&) {}

// ---- navigation, editing

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!_navigationItem) _navigationItem = NavigationItem::create(_title);
    return _navigationItem;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search starts at the controller itself, so a navigation controller finds itself.
    // tabBarController starts at the parent instead, so a tab bar controller finds an enclosing
    // one or nothing.
    for (auto c = std::static_pointer_cast<const ViewController>(shared_from_this()); c; c = c->parentViewController())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(std::const_pointer_cast<ViewController>(c)))
            return nav;
    return nullptr;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    if (!_tabBarItem) _tabBarItem = TabBarItem::create(_title);
    return _tabBarItem;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) { _tabBarItem = std::move(item); }

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto c = parentViewController(); c; c = c->parentViewController())
        if (auto tabs = std::dynamic_pointer_cast<TabBarController>(c)) return tabs;
    return nullptr;
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    // The two calls must enclose the assignment, so that observers of the key are told before and
    // after the value changes.
    willChangeValueForKey("toolbarItems");
    _toolbarItems = std::move(items);
    didChangeValueForKey("toolbarItems");
}

void ViewController::setTitle(const std::string& title) {
    _title = title;
    // Items that exist are updated, one given through setTabBarItem included. An item not yet made
    // picks up the title when it is first asked for.
    if (_navigationItem) _navigationItem->setTitle(title);
    if (_tabBarItem) _tabBarItem->setTitle(title);
}

void ViewController::setEditing(bool editing, bool) {
    _editing = editing;
    if (_editButtonItem) {
        _editButtonItem->setTitle(editing ? "Done" : "Edit");
        _editButtonItem->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain);
    }
}

// Goes through the virtual setEditing, so a tap on the button reaches subclass overrides just as a
// call from code does.
void ViewController::toggleEditing() { setEditing(!_editing, true); }

std::shared_ptr<BarButtonItem> ViewController::editButtonItem() {
    if (!_editButtonItem) {
        // The target is passed as a weak pointer because the controller owns the button. The label
        // starts from the current state, as editing may have begun before the button was made.
        _editButtonItem = BarButtonItem::create(_editing ? "Done" : "Edit",
                                                _editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain,
                                                weak_from_this(), base::Selector(&ViewController::toggleEditing, "toggleEditing"));
    }
    return _editButtonItem;
}

// ---- traits and the rest

TraitCollection ViewController::traitCollection() const {
    if (_view)
        if (auto window = _view->window()) return window->traitCollection();
    auto screen = Screen::mainScreen();
    return TraitCollection::forWindowSize(screen->bounds().size, Device::currentDevice()->userInterfaceIdiom(),
                                          screen->scale());
}

unsigned long ViewController::supportedInterfaceOrientations() const {
    return Device::currentDevice()->userInterfaceIdiom() == UserInterfaceIdiom::Pad
               ? InterfaceOrientationMaskAll
               : InterfaceOrientationMaskAllButUpsideDown;
}

bool ViewController::isKindOfClassNamed(std::string_view name) const {
    return name == "ViewController" || Responder::isKindOfClassNamed(name);
}

// Passes events on to what encloses the controller's view. The parent controller is the next step
// when the view is not loaded or has no superview.
std::shared_ptr<Responder> ViewController::nextResponder() const {
    if (_view)
        if (auto super = _view->superview()) return super;
    return parentViewController();
}

}  // namespace ui
