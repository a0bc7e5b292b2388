// Escape on a desktop: what lies over the screen on top takes it first; else the screen on top's bar item that
// leaves it: Cancel before Close before Done, never an item that does something else. A disabled button looks it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

namespace {

using namespace ui;

// Records which of its items was tapped.
class Screen : public ViewController {
public:
    static std::shared_ptr<Screen> create() { return std::shared_ptr<Screen>(new Screen); }
    void tapped(const std::shared_ptr<BarButtonItem>& item) { taps.push_back(item ? item->title() : ""); }
    std::shared_ptr<BarButtonItem> item(const std::string& title) {
        return BarButtonItem::create(title, BarButtonItemStyle::Plain, weak_from_this(),
                                     base::Selector(&Screen::tapped, "tapped:"));
    }
    std::vector<std::string> taps;

private:
    Screen() = default;
};

// What lies over the screen: it takes Escape while it is open.
class Panel : public ViewController {
public:
    static std::shared_ptr<Panel> create() { return std::shared_ptr<Panel>(new Panel); }
    bool pressKey(KeyCommand key) override {
        if (key != KeyCommand::Escape || !open) return ViewController::pressKey(key);
        open = false;
        return true;
    }
    bool open = true;

private:
    Panel() = default;
};

class EscapeKeyTest : public uitest::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        window = keyWindow();
        root = ViewController::create();
        window->setRootViewController(root);
    }
    // A presented screen with a bar holding the items on its left and right.
    std::shared_ptr<Screen> present(const std::string& left, const std::string& right) {
        auto screen = Screen::create();
        auto bar = NavigationBar::create({0, 0, 375, 44});
        auto item = NavigationItem::create();
        if (!left.empty()) item->setLeftBarButtonItem(screen->item(left));
        if (!right.empty()) item->setRightBarButtonItem(screen->item(right));
        bar->pushNavigationItem(item, false);
        screen->view()->addSubview(bar);
        root->presentViewController(screen, false);
        return screen;
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
};

TEST_F(EscapeKeyTest, ItTapsTheItemThatLeavesTheScreenCancelBeforeCloseBeforeDone) {
    struct Case {
        const char* left;
        const char* right;
        const char* tapped;  // nothing: Escape leaves the screen alone
    };
    const Case cases[] = {
        {"Cancel", "Done", "Cancel"},  // Done would save: Cancel leaves
        {"", "Close", "Close"},        // the help pages
        {"", "Done", "Done"},          // the share screen: nothing to undo
        {"Close", "Done", "Close"},
        {"Close", "Cancel", "Cancel"},  // Cancel before Close, on either side
        {"Cancel", "Close", "Cancel"},
        {"Edit", "Search", ""},        // no item leaves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        auto screen = present(c.left, c.right);
        const bool took = cancelTopScreen(window);
        EXPECT_EQ(took, std::string(c.tapped) != "");
        EXPECT_EQ(screen->taps, std::string(c.tapped).empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{c.tapped});
        root->dismissViewControllerAnimated(false);
    }
}

// A page pushed on the window's own screen goes back where its back button says "Done" (the report pages of the main
// screen); the root's own items, and a back button that names the page below, are left alone.
TEST_F(EscapeKeyTest, APushedPageWhoseBackSaysDoneGoesBack) {
    struct Case {
        const char* back;  // the back item's title on the screen below
        bool leaves;
    };
    for (const Case& c : {Case{"Done", true}, Case{"Close", true}, Case{"Studies", false}}) {
        SCOPED_TRACE(c.back);
        auto main = Screen::create();
        main->navigationItem()->setBackBarButtonItem(BarButtonItem::create(c.back, BarButtonItemStyle::Plain));
        main->navigationItem()->setRightBarButtonItem(main->item("Cancel"));
        auto navigation = NavigationController::create(main);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        EXPECT_FALSE(cancelTopScreen(window)) << "the window's own screen, nothing pushed";
        EXPECT_TRUE(main->taps.empty()) << "the root screen's own items are no way out of it";
        navigation->pushViewController(Screen::create(), false);
        window->layoutIfNeeded();
        EXPECT_EQ(cancelTopScreen(window), c.leaves);
        EXPECT_TRUE(base::RunLoop::main().runUntil(
            [&] { return navigation->viewControllers().size() == (c.leaves ? 1u : 2u); }, 10));
        EXPECT_TRUE(main->taps.empty());
    }
}

TEST_F(EscapeKeyTest, WhatLiesOverTheScreenOnTopTakesItFirst) {
    auto screen = present("Cancel", "");
    EXPECT_FALSE(pressKeyAboveTopScreen(window, KeyCommand::Escape)) << "nothing over the screen";
    // A panel whose view was raised above the presented screen, as the viewer's menu is.
    auto panel = Panel::create();
    root->addChildViewController(panel);
    window->addSubview(panel->view());
    EXPECT_TRUE(pressKeyAboveTopScreen(window, KeyCommand::Escape));
    EXPECT_FALSE(panel->open);
    EXPECT_TRUE(screen->taps.empty()) << "the screen under the panel is left alone";
    EXPECT_FALSE(pressKeyAboveTopScreen(window, KeyCommand::Escape)) << "a closed panel takes no more";
    EXPECT_TRUE(cancelTopScreen(window));
    EXPECT_EQ(screen->taps, std::vector<std::string>{"Cancel"});
}

TEST_F(EscapeKeyTest, ADisabledButtonShowsItsImageAndTitleFaded) {
    auto image = Image::create(10, 10, 40, std::make_unique<std::uint8_t[]>(400));
    for (const ButtonType type : {ButtonType::System, ButtonType::Custom}) {
        auto button = Button::create(type, {0, 0, 80, 40});
        button->setTitle("Browse", ControlStateNormal);
        button->setTitleColor(Color::whiteColor(), ControlStateNormal);
        button->setImage(image, ControlStateNormal);
        const Color enabled = button->titleLabel()->textColor();
        EXPECT_EQ(button->imageView()->alpha(), 1.0);
        button->setEnabled(false);
        EXPECT_LT(button->imageView()->alpha(), 0.5) << "the image of a disabled button";
        EXPECT_FALSE(button->titleLabel()->textColor() == enabled) << "the title of a disabled button";
        button->setEnabled(true);
        EXPECT_EQ(button->imageView()->alpha(), 1.0);
    }
    // A button with a look of its own for the disabled state keeps it.
    auto own = Button::create(ButtonType::Custom, {0, 0, 80, 40});
    own->setImage(image, ControlStateNormal);
    own->setImage(image, ControlStateDisabled);
    own->setTitleColor(Color::whiteColor(), ControlStateDisabled);
    own->setEnabled(false);
    EXPECT_EQ(own->imageView()->alpha(), 1.0);
    EXPECT_TRUE(own->titleLabel()->textColor() == Color::whiteColor());
}

}  // namespace
