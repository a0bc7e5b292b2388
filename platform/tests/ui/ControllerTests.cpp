/*
 * Checks how view controllers load, appear, present, navigate and hand on messages, and how bars
 * and constraints lay out their views. Most tests use a controller that writes each lifecycle call
 * to a log shared by the controllers of the test, so the order between them can be compared as one
 * list. Layout and bar changes are settled with a transaction flush before frames or buttons are
 * read. The log is often cleared just before the step under test, and whatever is logged after
 * that point belongs to the comparison.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"

namespace {

using namespace ui;
using Log = std::vector<std::string>;

// The target of a bar item: counts its taps.
class TapCounter : public base::Object {
public:
    // The counter writes to the caller's variable, which has to outlive it.
    explicit TapCounter(int& taps) : _taps(taps) {}
    void tapped() { ++_taps; }

private:
    int& _taps;
};

// A controller that logs its lifecycle calls, prefixed with its name.
class Logging : public ViewController {
public:
    // Name and log are filled in after construction. The log is not owned and must be valid, since
    // every recorded call writes through it.
    static std::shared_ptr<Logging> create(std::string name, Log* log) {
        auto c = std::shared_ptr<Logging>(new Logging);
        c->_name = std::move(name);
        c->_log = log;
        return c;
    }
    // The base class still has to make the view, so its version runs after the entry; the other
    // overrides only record.
    void loadView() override {
        add("loadView");
        ViewController::loadView();
    }
    void viewDidLoad() override { add("viewDidLoad"); }
    void viewWillAppear(bool) override { add("willAppear"); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override { add("didDisappear"); }
    void updateViewConstraints() override { add("updateConstraints"); }
    void viewWillLayoutSubviews() override { add("willLayout"); }
    void didReceiveMemoryWarning() override { add("memoryWarning"); }
    // The argument is not used: the entry tells the size class in force when the call arrives.
    void traitCollectionDidChange(const TraitCollection&) override {
        add(traitCollection().horizontalSizeClass == UserInterfaceSizeClass::Compact ? "traits compact" : "traits regular");
    }
    // A null parent means the controller is being taken out, and is logged under its own name so
    // that the two directions can be told apart.
    void willMoveToParentViewController(const std::shared_ptr<ViewController>& p) override {
        add(p ? "willMoveToParent" : "willMoveToNoParent");
    }
    void didMoveToParentViewController(const std::shared_ptr<ViewController>& p) override {
        add(p ? "didMoveToParent" : "didMoveToNoParent");
    }

private:
    Logging() = default;
    void add(const std::string& what) { _log->push_back(_name + " " + what); }
    std::string _name;
    Log* _log = nullptr;
};

// The log lives in the fixture, so it outlives the controllers a test body holds.
class ControllerTest : public uitest::ToolkitTest {
protected:
    Log log;
};

TEST_F(ControllerTest, TheLifecycleFollowsTheViewOntoAndOffTheScreen) {
    auto root = Logging::create("root", &log);
    // Made by hand and not through the fixture's helper, because the test needs a window that is
    // not showing yet.
    auto window = Window::create({0, 0, 375, 667});
    window->setRootViewController(root);
    EXPECT_TRUE(log.empty()) << "nothing loads before the window shows";
    window->makeKeyAndVisible();
    EXPECT_EQ(root->view()->frame(), window->bounds());
    // Runs the pending layout, so the update of constraints and the layout are in the log when it
    // is compared.
    Transaction::flush();
    EXPECT_EQ(log, (Log{"root loadView", "root viewDidLoad", "root willAppear", "root didAppear",
                        "root updateConstraints", "root willLayout"}));

    // A child added to a screen on display appears with its view, and goes with it.
    log.clear();
    auto child = Logging::create("child", &log);
    // Sends the child its willMoveToParent itself; the matching didMoveToParent is left to the
    // caller.
    root->addChildViewController(child);
    // Asking for the child's view loads it, and adding it to a view already on screen makes the
    // child appear.
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root);
    // Leaving mirrors joining: the caller announces it, and removeFromParentViewController sends
    // the closing didMoveToNoParent itself.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(log, (Log{"child willMoveToParent", "child loadView", "child viewDidLoad", "child willAppear",
                        "child didAppear", "child didMoveToParent", "child willMoveToNoParent", "child willDisappear",
                        "child didDisappear", "child didMoveToNoParent"}));
    EXPECT_TRUE(root->childViewControllers().empty());
    EXPECT_EQ(child->parentViewController(), nullptr);
}

// Each case presents a sheet on an idiom and window size, then dismisses it, checking frames, the
// window's top controller and the order of the lifecycle calls.
TEST_F(ControllerTest, AFormSheetIsCentredOnATabletAndCoversAPhone) {
    struct Case {
        UserInterfaceIdiom idiom;
        Rect window;
        Rect sheet;
        // Whether the presenter's view remains in the window behind the sheet; if not, the
        // presenter goes through disappearing and appearing too.
        bool presenterStays;
    };
    // On the wide tablet the 375 by 500 sheet is centred: (1024 - 375) / 2 = 324.5 and (768 - 500)
    // / 2 = 134. A tablet window 320 wide is narrower than the sheet, so there it fills the
    // window, as on the phone.
    for (const auto& c : {Case{UserInterfaceIdiom::Pad, {0, 0, 1024, 768}, {324.5, 134, 375, 500}, true},
                          Case{UserInterfaceIdiom::Pad, {0, 0, 320, 768}, {0, 0, 320, 768}, false},
                          Case{UserInterfaceIdiom::Phone, {0, 0, 375, 667}, {0, 0, 375, 667}, false}}) {
        // Set before the window and controllers are made, so they start out under this idiom.
        Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        log.clear();
        auto root = Logging::create("root", &log);
        auto window = keyWindow(c.window);
        window->setRootViewController(root);
        auto sheet = Logging::create("sheet", &log);
        sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        sheet->setModalTransitionStyle(ModalTransitionStyle::CoverVertical);
        sheet->setPreferredContentSize({375, 500});
        // Drops what the root logged while coming on screen, leaving only the presentation.
        log.clear();
        bool done = false;
        root->presentViewController(sheet, true, [&] { done = true; });
        // Checked straight after the call, though it is animated: the view has its final frame at
        // once, and only the completion comes later.
        EXPECT_EQ(sheet->view()->frame(), c.sheet) << toString(c.window);
        EXPECT_EQ(sheet->view()->window(), window);
        EXPECT_EQ(window->topMostViewController(), sheet);
        EXPECT_EQ(root->view()->window() != nullptr, c.presenterStays);
        Log expected{"sheet loadView", "sheet viewDidLoad", "sheet willAppear", "sheet didAppear"};
        // The presenter disappears after the sheet has appeared, so its two entries go at the end.
        if (!c.presenterStays) expected.insert(expected.end(), {"root willDisappear", "root didDisappear"});
        EXPECT_EQ(log, expected);
        // Waits up to 10 seconds for the completion. It writes to a local of this loop pass, so it
        // has to run before the pass ends.
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return done; }, 10));

        log.clear();
        sheet->dismissViewControllerAnimated(true);
        EXPECT_EQ(sheet->view()->window(), nullptr);
        EXPECT_EQ(root->view()->superview(), window) << "the presenter's view is back in the window";
        EXPECT_EQ(root->view()->frame(), window->bounds());
        // A presenter that had left comes back before the sheet goes; one that stayed visible
        // hears nothing.
        expected = c.presenterStays ? Log{"sheet willDisappear", "sheet didDisappear"}
                                    : Log{"root willAppear", "root didAppear", "sheet willDisappear", "sheet didDisappear"};
        EXPECT_EQ(log, expected);
    }
}

TEST_F(ControllerTest, ATraitChangeAsksForNewConstraintsAndMemoryWarningsReachEveryController) {
    // The tablet idiom gives the full-width window a regular width, so narrowing it can change the
    // size class.
    Device::currentDevice()->setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    auto root = Logging::create("root", &log);
    auto window = keyWindow({0, 0, 1024, 768});
    window->setRootViewController(root);
    // Lets the first layout finish, so that its entries are gone with the clear below.
    Transaction::flush();
    EXPECT_EQ(root->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::Regular);
    log.clear();

    window->setFrame({0, 0, 507, 768});  // half of the screen in split view
    Transaction::flush();
    // The trait change comes first, so the new constraints and the layout can already go by the
    // new size class.
    EXPECT_EQ(log, (Log{"root traits compact", "root updateConstraints", "root willLayout"}));
    EXPECT_EQ(root->view()->frame().width(), 507) << "the root view resizes with the window";
    log.clear();
    window->setFrame({0, 0, 694, 768});
    Transaction::flush();
    // Only the first entry matters here; what follows it was checked for the other direction.
    EXPECT_EQ(log.front(), "root traits regular");

    // The child's view is never asked for, so the warning has to follow the tree of controllers
    // and not that of views.
    auto child = Logging::create("child", &log);
    root->addChildViewController(child);
    auto shown = Logging::create("shown", &log);
    root->presentViewController(shown, false);
    log.clear();
    Application::sharedApplication()->receiveMemoryWarning();
    // The order is the root, then its children, then the controller it presents.
    EXPECT_EQ(log, (Log{"root memoryWarning", "child memoryWarning", "shown memoryWarning"}));
}

TEST_F(ControllerTest, ANavigationControllerShowsItsTopControllerBetweenItsBars) {
    auto first = Logging::create("first", &log);
    first->setTitle("Servers");
    auto nav = NavigationController::create(first);
    auto window = keyWindow();
    window->setRootViewController(nav);
    Transaction::flush();
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "Servers");
    // The bar takes the top 44 points and the content the rest: 667 - 44 = 623. The toolbar is
    // still hidden.
    EXPECT_EQ(first->view()->frame(), (Rect{0, 44, 375, 623}));

    // The edit button item toggles editing and its own title, also through a tap on the bar.
    first->navigationItem()->setRightBarButtonItem(first->editButtonItem());
    // The bar makes its buttons during the flush, so the button for the new item can be looked up
    // only afterwards.
    Transaction::flush();
    auto editButton = nav->navigationBar()->buttonForItem(first->editButtonItem().get());
    ASSERT_NE(editButton, nullptr);
    EXPECT_EQ(editButton->currentTitle(), "Edit");
    TouchSimulator touches(window);
    touches.tapView(editButton);
    EXPECT_TRUE(first->isEditing());
    EXPECT_EQ(first->editButtonItem()->title(), "Done");
    // The same button object takes the item's new title, with no flush and no second lookup.
    EXPECT_EQ(editButton->currentTitle(), "Done");
    first->editButtonItem()->setEnabled(false);
    touches.tapView(editButton);
    EXPECT_TRUE(first->isEditing()) << "a disabled item does nothing";

    // Pushing shows the new top with its toolbar items; the back button pops.
    auto second = Logging::create("second", &log);
    second->setTitle("Edit Server");
    auto save = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Save);
    // The order counts: the flexible space in front takes up the spare width and moves the save
    // item to the right end.
    second->setToolbarItems({BarButtonItem::createWithSystemItem(BarButtonSystemItem::FlexibleSpace), save});
    // Shown and flushed before the log is cleared, so the first controller's new layout does not
    // mix with the entries for the push.
    nav->setToolbarHidden(false);
    Transaction::flush();
    log.clear();
    nav->pushViewController(second, true);
    Transaction::flush();
    // The old top disappears before the new one's view is even loaded, and didMoveToParent follows
    // the appearance.
    EXPECT_EQ(log, (Log{"second willMoveToParent", "first willDisappear", "first didDisappear", "second loadView",
                        "second viewDidLoad", "second willAppear", "second didAppear", "second didMoveToParent",
                        "second updateConstraints", "second willLayout"}));
    EXPECT_EQ(second->navigationController(), nav);
    // With the toolbar showing, another 44 points go: 623 - 44 = 579.
    EXPECT_EQ(second->view()->frame(), (Rect{0, 44, 375, 579}));
    auto saveButton = nav->toolbar()->buttonForItem(save.get());
    ASSERT_NE(saveButton, nullptr);
    Transaction::flush();
    EXPECT_GT(saveButton->frame().x(), 250) << "the flexible space pushes it to the right";
    ASSERT_NE(nav->navigationBar()->backButton(), nullptr);
    touches.tapView(nav->navigationBar()->backButton());
    EXPECT_EQ(nav->topViewController(), first);
    EXPECT_EQ(nav->navigationBar()->topItem(), first->navigationItem());
    // Popping also ends the parent relation and does not just take the view away.
    EXPECT_EQ(second->parentViewController(), nullptr);
    EXPECT_EQ(first->view()->window(), window);
}

TEST_F(ControllerTest, ImageAndSearchItemsOnTheBarShowTheirPictureAndTitleAndTap) {
    auto first = Logging::create("first", &log);
    auto nav = NavigationController::create(first);
    auto window = keyWindow();
    window->setRootViewController(nav);
    // The zeroed pixels make a fully transparent picture, enough here because only its identity
    // and its size are checked.
    auto pixels = std::make_unique<std::uint8_t[]>(20 * 20 * 4);
    auto picture = Image::create(20, 20, 20 * 4, std::move(pixels));
    // Declared before the counter that keeps a reference to it.
    int taps = 0;
    auto counter = std::make_shared<TapCounter>(taps);
    auto image = BarButtonItem::createWithImage(picture, BarButtonItemStyle::Plain, counter,
                                                base::Selector(&TapCounter::tapped, "tapped"));
    auto search = BarButtonItem::createWithSystemItem(BarButtonSystemItem::Search);
    first->navigationItem()->setLeftBarButtonItems({image, search});
    Transaction::flush();
    auto imageButton = nav->navigationBar()->buttonForItem(image.get());
    auto searchButton = nav->navigationBar()->buttonForItem(search.get());
    ASSERT_TRUE(imageButton && searchButton);
    // A picture that fits the bar is passed on as the same object, not as a copy.
    EXPECT_EQ(imageButton->imageForState(ControlStateNormal), picture);
    EXPECT_TRUE(imageButton->currentTitle().empty());
    EXPECT_GT(imageButton->frame().width(), 0) << "a picture without a title still takes room";
    // The search item is shown by its title, not by a picture.
    EXPECT_EQ(searchButton->currentTitle(), "Search");
    TouchSimulator(window).tapView(imageButton);
    EXPECT_EQ(taps, 1);
}

// A bar draws a picture at most 28 points tall, with all of its pixels (denser where it is drawn smaller): one made
// for a larger place, or without its @2x twin, does not stand over the bar at its own size.
TEST_F(ControllerTest, BarPicturesAreDrawnAtTheBarsSizeWithAllTheirPixels) {
    struct Case {
        const char* name;
        int pixelWidth, pixelHeight;
        // Pixels to a point: 56 pixels at scale 2 are 28 points.
        double scale;
        double width, height;  // points on the bar
    };
    // The first two fit and keep their size. The 60-pixel one comes down to 28 points, and the 120
    // by 40 one shrinks by 28 / 40 = 0.7 on both sides to 84 by 28, keeping its shape.
    const Case cases[] = {
        {"a bar picture", 22, 22, 1, 22, 22},
        {"its @2x twin", 56, 56, 2, 28, 28},
        {"a 60-pixel picture without a twin", 60, 60, 1, 28, 28},
        {"a wide one", 120, 40, 1, 84, 28},
    };
    auto first = Logging::create("first", &log);
    auto nav = NavigationController::create(first);
    keyWindow()->setRootViewController(nav);
    for (const auto& c : cases) {
        const std::size_t row = static_cast<std::size_t>(c.pixelWidth) * 4;
        auto picture = Image::create(c.pixelWidth, c.pixelHeight, row,
                                     std::make_unique<std::uint8_t[]>(row * static_cast<std::size_t>(c.pixelHeight)), c.scale);
        auto item = BarButtonItem::createWithImage(picture, BarButtonItemStyle::Plain);
        // Replaces the item of the case before, so the bar holds one picture at a time on this
        // side.
        first->navigationItem()->setRightBarButtonItems({item});
        Transaction::flush();
        auto button = nav->navigationBar()->buttonForItem(item.get());
        ASSERT_TRUE(button) << c.name;
        auto shown = button->imageForState(ControlStateNormal);
        ASSERT_TRUE(shown) << c.name;
        EXPECT_NEAR(shown->size().width, c.width, 1e-9) << c.name;
        EXPECT_NEAR(shown->size().height, c.height, 1e-9) << c.name;
        // The size above is in points and this width in pixels: a shrunk picture keeps its pixels
        // and gets a higher scale, so it is not resampled.
        EXPECT_EQ(shown->width(), c.pixelWidth) << c.name << ": every pixel kept";
        // Moved into the bar's coordinates, so the button can be checked against the bar's top and
        // bottom edges.
        const Rect onBar = button->convertRectToView(button->bounds(), nav->navigationBar().get());
        EXPECT_GE(onBar.minY(), 0) << c.name;
        EXPECT_LE(onBar.maxY(), nav->navigationBar()->bounds().maxY()) << c.name;
    }
}

TEST_F(ControllerTest, ConstraintsPlaceSubviewsAndFollowTheirConstants) {
    // No window is involved; layoutIfNeeded on the holder is enough to solve its constraints.
    auto holder = View::create({0, 0, 320, 480});
    auto bar = View::create({0, 0, 100, 44});
    auto content = View::create();
    holder->addSubview(bar);
    holder->addSubview(content);
    // Reads as bar.top = holder.top * 1 + 20. It is kept in a variable because its constant is
    // changed below.
    auto top = LayoutConstraint::create(bar, LayoutAttribute::Top, holder, LayoutAttribute::Top, 1, 20);
    holder->addConstraint(top);
    holder->addConstraint(LayoutConstraint::create(bar, LayoutAttribute::Left, holder, LayoutAttribute::Left, 1, 0));
    holder->addConstraint(LayoutConstraint::create(bar, LayoutAttribute::Right, holder, LayoutAttribute::Right, 1, 0));
    holder->addConstraint(LayoutConstraint::create(content, LayoutAttribute::Top, bar, LayoutAttribute::Bottom, 1, 0));
    holder->addConstraint(LayoutConstraint::create(content, LayoutAttribute::Bottom, holder, LayoutAttribute::Bottom, 1, 0));
    holder->addConstraint(LayoutConstraint::create(content, LayoutAttribute::Width, holder, LayoutAttribute::Width, 0.5, 0));
    holder->addConstraint(LayoutConstraint::create(content, LayoutAttribute::CenterX, holder, LayoutAttribute::CenterX, 1, 0));
    holder->layoutIfNeeded();
    // The bar has no constraint on its height, so the 44 of its original frame stays, while left
    // and right stretch it to 320.
    EXPECT_EQ(bar->frame(), (Rect{0, 20, 320, 44}));
    // The top is 20 + 44 = 64 and the height 480 - 64 = 416. Half of 320 is 160 wide, and centring
    // it puts x at 80.
    EXPECT_EQ(content->frame(), (Rect{80, 64, 160, 416}));
    // Changing the constant has to mark the layout as stale by itself. The content hangs from the
    // bar, so it moves up 20 points too and grows to 436.
    top->setConstant(0);
    holder->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), (Rect{0, 0, 320, 44}));
    EXPECT_EQ(content->frame(), (Rect{80, 44, 160, 436}));
}

}  // namespace
