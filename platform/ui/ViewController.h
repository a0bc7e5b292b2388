#pragma once
// A controller of one screenful of interface: its view (built in code by loadView, loaded on first use, then
// viewDidLoad), the appearance lifecycle, child controllers, modal presentation, its navigation item, toolbar
// items and editing state.
//
// Appearance: a controller appears when its view moves into a window and disappears when its view leaves it
// (viewWillAppear before the move, viewDidAppear after it; likewise for disappearing), so a window's root, a
// presented controller, the top of a navigation stack and every child whose view is below one of them follow the
// screen. A controller presented while its presenter has no view in a window appears and disappears with the
// presentation itself.
//
// Presentation: a presenting controller holds the controller it presents; the presented one knows its presenter
// weakly. A controller presents one controller at a time: presenting while something is already presented is
// refused (logged), as the platform does; a child asks the root-most controller of its parent chain to present.
// Callers that want the top-most controller follow presentedViewController to its end. The presented view goes
// into the presenter's window: a form sheet (in a regular-width environment) is centred at its preferred content
// size (540 x 620 points when none), a page sheet is as high as the window and at most 768 points wide, every
// other style (and the sheets in a compact-width environment) covers the window; a full-screen presentation
// takes the presenter's view out of the window until the dismissal. Presentation happens at once (there is no
// transition animation); completions run on the main run loop in a later pass.
//
// Layout: the view's layout pass calls updateViewConstraints (first, and after setNeedsUpdateConstraints on the
// view or a trait change), viewWillLayoutSubviews and viewDidLayoutSubviews.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/InterfaceOrientation.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TraitCollection.h"

namespace ui {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class PopoverPresentationController;
class TabBarController;
class TabBarItem;
class TransitionCoordinator;
class View;
class Window;

// The platform's raw values.
enum class ModalPresentationStyle : long {
    None = -1,  // an adaptive style that keeps the presentation as it is
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
};
enum class ModalTransitionStyle : long { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

class ViewController : public Responder {
public:
    static std::shared_ptr<ViewController> create();
    ~ViewController() override;

    // The view, loaded (loadView, then viewDidLoad) on first use.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return _view; }
    bool isViewLoaded() const { return _view != nullptr; }
    void loadViewIfNeeded() { (void)view(); }
    void setView(std::shared_ptr<View> view);
    // The outlet of that name in the loaded view (View::identifier), or nullptr.
    std::shared_ptr<View> viewWithIdentifier(const std::string& identifier);

    // Lifecycle, overridden by subclasses (call up). loadView makes a plain view the size of the main screen.
    virtual void loadView();
    virtual void viewDidLoad();
    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);
    virtual void viewWillLayoutSubviews();
    virtual void viewDidLayoutSubviews();
    virtual void updateViewConstraints();
    virtual void didReceiveMemoryWarning();
    virtual void traitCollectionDidChange(const TraitCollection& previous);
    // Before the main screen's bounds take a new size (SizeTransition.h); the coordinator runs completions after
    // the new layout. Passes it on to the children and to the presented controller (overrides call up).
    virtual void viewWillTransitionToSize(const Size& size, const std::shared_ptr<TransitionCoordinator>& coordinator);
    // Whether the controller is on screen (viewWillAppear came and viewWillDisappear has not).
    bool isVisible() const { return _appearance == Appearance::Appearing || _appearance == Appearance::Appeared; }

    // Presentation.
    std::shared_ptr<ViewController> presentedViewController() const { return _presentedViewController; }
    std::shared_ptr<ViewController> presentingViewController() const { return _presentingViewController.lock(); }
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // On a presenter: dismisses what it presents (and everything that one presents). On a presented controller:
    // asks its presenter to dismiss it.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ModalPresentationStyle modalPresentationStyle() const { return _modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { _modalPresentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return _modalTransitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { _modalTransitionStyle = style; }
    Size preferredContentSize() const { return _preferredContentSize; }
    void setPreferredContentSize(Size size);
    // The style in effect in the given environment (the sheets adapt to full screen in a compact width).
    ModalPresentationStyle effectivePresentationStyle(const TraitCollection& traits) const;
    // With the popover style: the controller that anchors and adapts the popover, made on first use (nullptr with
    // any other style). A popover whose controller was never asked for is centred like a form sheet.
    std::shared_ptr<PopoverPresentationController> popoverPresentationController();
    // A presented controller's view takes the place its style gives it in its window now (the window calls this
    // when its traits change, so a form sheet covers a window that became compact, and back).
    void adaptPresentation();

    // Children.
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return _children; }
    std::shared_ptr<ViewController> parentViewController() const { return _parent.lock(); }
    // Calls the child's willMoveToParentViewController with this controller; the caller adds the child's view
    // and calls didMoveToParentViewController, as on the platform.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Calls didMoveToParentViewController(nullptr); the caller has called willMoveToParentViewController(nullptr).
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>& parent);
    virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>& parent);

    // Navigation.
    std::shared_ptr<NavigationItem> navigationItem();
    // The nearest navigation controller among this controller and its parents.
    std::shared_ptr<NavigationController> navigationController() const;
    // What a tab bar shows for the controller: made on first use with the title, which it then follows.
    std::shared_ptr<TabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    // The nearest tab bar controller among the parents.
    std::shared_ptr<TabBarController> tabBarController() const;
    const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return _toolbarItems; }
    void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    // Editing: the edit button item reads "Edit", or "Done" (done style) while editing, and toggles it.
    bool isEditing() const { return _editing; }
    virtual void setEditing(bool editing, bool animated);
    std::shared_ptr<BarButtonItem> editButtonItem();

    // The traits of the window the view is in, or of the main screen when it is in none.
    TraitCollection traitCollection() const;

    const std::string& title() const { return _title; }
    void setTitle(const std::string& title);

    virtual unsigned long supportedInterfaceOrientations() const;
    // Whether the interface may turn with the device now (InterfaceRotation asks the top navigation controller).
    virtual bool shouldAutorotate() const { return true; }
    bool isKindOfClassNamed(std::string_view name) const override;
    std::shared_ptr<Responder> nextResponder() const override;

    // For the platform: the appearance lifecycle outside view moves (idempotent per state).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The animated flag of the presentation or navigation step that is moving views now.
    static bool isTransitionAnimated();
    class TransitionScope {
    public:
        explicit TransitionScope(bool animated);
        ~TransitionScope();
        TransitionScope(const TransitionScope&) = delete;
        TransitionScope& operator=(const TransitionScope&) = delete;

    private:
        bool _previous;
    };

protected:
    ViewController() = default;
    std::shared_ptr<ViewController> self() { return std::static_pointer_cast<ViewController>(shared_from_this()); }

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    friend class View;
    void viewWillMoveToWindow(bool toWindow);
    void viewDidMoveToWindow();
    void toggleEditing();
    Rect presentedFrame(const Rect& windowBounds, const TraitCollection& traits) const;
    void placePresentedView(const Window& window);
    std::shared_ptr<ViewController> presentationHost();

    std::string _title;
    std::shared_ptr<View> _view;
    Appearance _appearance = Appearance::Disappeared;
    std::shared_ptr<ViewController> _presentedViewController;
    std::weak_ptr<ViewController> _presentingViewController;
    ModalPresentationStyle _modalPresentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle _modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    Size _preferredContentSize;
    std::shared_ptr<PopoverPresentationController> _popoverPresentationController;
    // Where the view was when a full-screen presentation took it out of the window.
    std::weak_ptr<View> _coveredSuperview;
    std::size_t _coveredIndex = 0;
    std::vector<std::shared_ptr<ViewController>> _children;
    std::weak_ptr<ViewController> _parent;
    std::shared_ptr<NavigationItem> _navigationItem;
    std::vector<std::shared_ptr<BarButtonItem>> _toolbarItems;
    std::shared_ptr<TabBarItem> _tabBarItem;
    bool _editing = false;
    std::shared_ptr<BarButtonItem> _editButtonItem;
};

}  // namespace ui
