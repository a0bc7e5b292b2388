// The tab bar controller: its children and their tab bar items, which controller's view it shows above the bar,
// the appearance calls as tabs change, selection in code (no delegate calls) and by a tap (asked, then told).
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/ViewController.h"

namespace {

using namespace ui;
using Log = std::vector<std::string>;

// Logs its appearance calls into a list shared by all pages of a test, so the order between two
// pages can be checked as well as the calls themselves.
class Page : public ViewController {
public:
    static std::shared_ptr<Page> create(std::string name, Log* log) {
        auto page = std::shared_ptr<Page>(new Page);
        page->_name = std::move(name);
        page->_log = log;
        // The title does double duty: the tab bar item made for the page shows it, and the
        // delegate below recognises pages by it.
        page->setTitle(page->_name);
        return page;
    }
    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        _log->push_back(_name + " willAppear");
    }
    void viewWillDisappear(bool animated) override {
        ViewController::viewWillDisappear(animated);
        _log->push_back(_name + " willDisappear");
    }

private:
    Page() = default;
    std::string _name;
    Log* _log = nullptr;
};

class Delegate : public TabBarControllerDelegate {
public:
    bool tabBarControllerShouldSelectViewController(TabBarController&, const std::shared_ptr<ViewController>& c) override {
        // Recorded before the answer is worked out, so a refused page is listed here too.
        asked.push_back(c->title());
        return c->title() != refused;
    }
    void tabBarControllerDidSelectViewController(TabBarController& tabs, const std::shared_ptr<ViewController>& c) override {
        // Notes whether the selection had already changed when the delegate was told, which a bare
        // title would not show.
        told.push_back(c->title() + (tabs.selectedViewController() == c ? " (selected)" : " (not selected)"));
    }
    std::string refused;
    Log asked, told;
};

class TabBarControllerTest : public uitest::ToolkitTest {
protected:
    Log log;
};

TEST_F(TabBarControllerTest, ShowsTheSelectedTabAboveItsBarAndSwitchesWithAppearanceCalls) {
    auto first = Page::create("first", &log), second = Page::create("second", &log), third = Page::create("third", &log);
    // Set before the page joins the tabs, so the bar has to show "Two" instead of an item titled
    // "second".
    second->setTabBarItem(TabBarItem::create("Two", nullptr, 2));
    auto tabs = TabBarController::create();
    EXPECT_EQ(tabs->selectedIndex(), TabBarController::kNotFound);
    tabs->setViewControllers({first, second, third});
    ASSERT_EQ(tabs->tabBar()->items().size(), 3u);
    EXPECT_EQ(tabs->tabBar()->items()[0]->title(), "first") << "a controller's own item is titled after it";
    EXPECT_EQ(tabs->tabBar()->items()[1]->title(), "Two");
    EXPECT_EQ(tabs->selectedViewController(), first);
    EXPECT_EQ(second->parentViewController(), tabs);
    EXPECT_EQ(second->tabBarController(), tabs);

    auto window = keyWindow();
    window->setRootViewController(tabs);
    Transaction::flush();
    // The first page was selected before there was a window, yet it gets a single willAppear, once
    // the tabs are on screen. The other pages get none.
    EXPECT_EQ(log, (Log{"first willAppear"}));
    // The page and the bar share the window's 667 points of height without overlap: the page ends
    // at 667 - kHeight, exactly where the bar begins.
    EXPECT_EQ(first->view()->frame(), (Rect{0, 0, 375, 667 - TabBar::kHeight}));
    EXPECT_EQ(tabs->tabBar()->frame(), (Rect{0, 667 - TabBar::kHeight, 375, TabBar::kHeight}));
    EXPECT_FALSE(second->isViewLoaded()) << "a tab not shown yet is not loaded";
    EXPECT_TRUE(tabs->tabBar()->buttonForItem(first->tabBarItem().get())->isSelected());

    log.clear();
    tabs->setSelectedIndex(2);
    // The outgoing page is told before the incoming one, and the log is compared whole, so an
    // extra or swapped call fails.
    EXPECT_EQ(log, (Log{"first willDisappear", "third willAppear"}));
    EXPECT_EQ(first->view()->window(), nullptr);
    EXPECT_EQ(third->view()->window(), window);
    EXPECT_FALSE(tabs->tabBar()->buttonForItem(first->tabBarItem().get())->isSelected());
    EXPECT_TRUE(tabs->tabBar()->buttonForItem(third->tabBarItem().get())->isSelected());
    // Three tabs allow the indexes 0 to 2. Index 7 is ignored rather than clamped or thrown on.
    tabs->setSelectedIndex(7);
    EXPECT_EQ(tabs->selectedIndex(), 2u) << "an index beyond the tabs changes nothing";

    // New controllers keep the selected one when it stays, else the first is selected.
    log.clear();
    // The third page moves from index 2 to index 0, so the selection has to follow the controller
    // and not the number. Its view stays on screen, hence no appearance calls.
    tabs->setViewControllers({third, second});
    EXPECT_EQ(tabs->selectedViewController(), third);
    EXPECT_EQ(first->parentViewController(), nullptr);
    EXPECT_TRUE(log.empty());
    // The selected page is missing from the new list, so the selection falls to the list's first
    // entry, with the same pair of calls as an ordinary switch.
    tabs->setViewControllers({second});
    EXPECT_EQ(tabs->selectedViewController(), second);
    EXPECT_EQ(log, (Log{"third willDisappear", "second willAppear"}));
    EXPECT_EQ(third->view()->window(), nullptr);

    // An item's title change reaches its button.
    second->tabBarItem()->setTitle("Deux");
    EXPECT_EQ(tabs->tabBar()->buttonForItem(second->tabBarItem().get())->titleLabel()->text(), "Deux");
}

TEST_F(TabBarControllerTest, ATapAsksTheDelegateThenSelectsAndTellsIt) {
    auto first = Page::create("first", &log), second = Page::create("second", &log), third = Page::create("third", &log);
    auto tabs = TabBarController::create();
    auto delegate = std::make_shared<Delegate>();
    // Set before the controllers, so the selection that setViewControllers makes by itself would
    // also show up if it were reported.
    tabs->setDelegate(delegate);
    tabs->setViewControllers({first, second, third});
    tabs->setSelectedViewController(second);
    EXPECT_TRUE(delegate->asked.empty() && delegate->told.empty()) << "selection in code tells nothing";
    // A controller that is not among the tabs cannot be selected, and trying leaves the selection
    // where it was.
    tabs->setSelectedViewController(Page::create("stranger", &log));
    EXPECT_EQ(tabs->selectedViewController(), second);

    auto window = keyWindow();
    window->setRootViewController(tabs);
    // The touches below need buttons with a place in the window, so the layout is flushed first.
    Transaction::flush();
    TouchSimulator touches(window);
    touches.tapView(tabs->tabBar()->buttonForItem(third->tabBarItem().get()));
    EXPECT_EQ(tabs->selectedViewController(), third);
    // Compared whole: the earlier selections in code have left no entry behind, and the tap asked
    // just once.
    EXPECT_EQ(delegate->asked, (Log{"third"}));
    EXPECT_EQ(delegate->told, (Log{"third (selected)"}));

    delegate->refused = "first";
    touches.tapView(tabs->tabBar()->buttonForItem(first->tabBarItem().get()));
    EXPECT_EQ(tabs->selectedViewController(), third) << "a refused tab is not selected";
    // Still the one entry from the accepted tap, so a refusal ends the matter before the delegate
    // is told anything.
    EXPECT_EQ(delegate->told.size(), 1u);

    // Opaque when not translucent.
    tabs->tabBar()->setBarTintColor(Color::rgba(0.2, 0.3, 0.4));
    // The tint stays the same for both checks, so the difference in alpha comes from the
    // translucent switch alone.
    tabs->tabBar()->setTranslucent(false);
    EXPECT_EQ(tabs->tabBar()->backgroundColor().alpha, 1.0);
    tabs->tabBar()->setTranslucent(true);
    EXPECT_LT(tabs->tabBar()->backgroundColor().alpha, 1.0);
}

}  // namespace
