// The menu screen without a server: the panel's frame per device, the short menus without a viewer and while cine
// plays, and the panel's sections, headings and tile looks.
#include <gtest/gtest.h>

#include <functional>

#include "Orvix/Appearance/BrandingStyle.h"
#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Menu/OrvixMenuViewController.h"
#include "Orvix/Menu/TovMenuCollectionViewController.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "platform/base/RunLoop.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/graphics/Screen.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

// Takes the place of the workflow controller: it keeps the type of each action the menu sends, in
// order, and ignores requests to present or dismiss controllers. No action is carried out, so a
// test can compare the list after a tap.
class RecordingDelegate : public OrvixWorkflowControllerDelegate {
public:
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>&) override {}
    void dismissPresentedViewController(ui::ViewController&) override {}
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override {
        // The fallback -1 is none of the values the tests expect, so an action without a type
        // would show up as a mismatch in the list.
        actions.push_back(action["WorkflowActionType"].integerValue(-1));
    }
    std::vector<std::int64_t> actions;
};

// A viewer that plays cine or shows no images, with no layout.
class FakeViewer : public OrvixMenuImagingViewer {
public:
    // Null is enough because each test that passes this viewer sets cine to true first, and the
    // short menu needs no layout.
    std::shared_ptr<TovLayoutViewController> layoutViewController() const override { return nullptr; }
    bool isCinePlaying() const override { return cine; }
    bool isDisplayingImages() const override { return images; }
    bool cine = false;
    bool images = true;
};

// Puts the menu's view in a parent inside a key window. Members are destroyed in reverse order, so
// the fixture lets go of the menu and the window before the replaced services, the UI state and
// the bundle are undone. Keep the scoped members declared first.
class MenuScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvixtest::copyShippedResources(bundle);
        // Resources and configuration are in place before the menu is created, so nothing it loads
        // from the bundle comes too early.
        bundle.writeConfiguration({});
        window = orvixtest::ScopedUiState::keyWindow({0, 0, 1024, 768});
        // The parent stays 1024 points wide whatever screen a test sets. That is why the phone
        // cases below expect a width of 1024 and not 320 or 375.
        parent = ui::View::create({0, 0, 1024, 768});
        window->addSubview(parent);
        menu = OrvixMenuViewController::create(nullptr, nullptr);
        menu->setDelegate(recorder);
        parent->addSubview(menu->view());
    }
    // Flattens the panel's sections into one list of tags. Comparing it checks which items are
    // shown and their order across sections, but not where one section ends. Sections {}, {7},
    // {15, 14, 16} give 7, 15, 14, 16.
    std::vector<std::int64_t> tags() const {
        std::vector<std::int64_t> out;
        for (const auto& section : menu->menuCollectionViewController()->menuItems())
            for (const auto& item : section) out.push_back(item->tag());
        return out;
    }

    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedUiState state;
    orvixtest::RecordingAppServices::Installation services = orvixtest::RecordingAppServices::install();
    orvixtest::LogCapture log;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> parent;
    std::shared_ptr<OrvixMenuViewController> menu;
    std::shared_ptr<RecordingDelegate> recorder = std::make_shared<RecordingDelegate>();
};

// Each case sets the device, the screen and the multitasking flag, then asks for the frame again.
// The two phones differ by screen size alone and the two tablets by the multitasking flag alone,
// so each pair pins down one decision.
TEST_F(MenuScreenTest, ThePanelsFrameFollowsTheDevice) {
    struct Case {
        const char* name;
        ui::UserInterfaceIdiom idiom;
        ui::Rect screen;
        bool multitasking;
        ui::Rect expected;
    } cases[] = {
        {"iPhone 4s", ui::UserInterfaceIdiom::Phone, {0, 0, 320, 480}, false, {0, 0, 1024, 425}},
        {"other iPhone", ui::UserInterfaceIdiom::Phone, {0, 0, 375, 667}, false, {0, 0, 1024, 500}},
        {"iPad in split screen", ui::UserInterfaceIdiom::Pad, {0, 0, 1024, 768}, true, {0, 0, 1024, 580}},
        {"iPad", ui::UserInterfaceIdiom::Pad, {0, 0, 1024, 768}, false, {1024 - 368, 0, 368, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        ui::Screen::mainScreen()->setBounds(c.screen);
        services->setMultitasking(c.multitasking);
        // The frame is worked out in this call, so the three settings above must come first. For
        // the plain iPad it is 368 wide and starts at 1024 - 368 = 656, against the parent's right
        // edge.
        menu->updateMenuSize();
        EXPECT_EQ(menu->view()->frame(), c.expected);
    }
    menu->showMenuWithImagingViewController(nullptr);
    // Compared with the bounds, not the frame: the panel lies inside the menu's view, so it starts
    // at 0, 0 even though the last case left the menu itself at x 656.
    EXPECT_EQ(menu->menuCollectionViewController()->view()->frame(), menu->view()->bounds()) << "the panel fills it";
    // A flexible left margin lets the gap of 656 points grow or shrink with the parent's width, so
    // the menu can stay at the right edge.
    EXPECT_TRUE(menu->view()->autoresizingMask() & ui::AutoresizingFlexibleLeftMargin);
}

TEST_F(MenuScreenTest, WithoutAViewerOrWhileCinePlaysTheMenuIsShort) {
    // Set before the menu is shown, because the items are chosen when it is built. Tag 15 is the
    // App State item, which this feature adds.
    AppConfiguration::sharedAppConfiguration()->setFeatures({AppFeatureAppStateDisplay});
    menu->showMenuWithImagingViewController(nullptr);
    EXPECT_EQ(tags(), (std::vector<std::int64_t>{15, 14, 16}));
    // Section 2 holds 15, 14 and 16, so row 1 is Help. Sections 0 and 1 exist but are empty in
    // this menu.
    const auto& help = menu->menuCollectionViewController()->menuItems()[2][1];
    EXPECT_TRUE(help->enabled());

    // While cine plays the Cine item joins it, decided on the last snapshot: none yet, so no server rendering.
    // Then one of a ready, server-rendered single view.
    auto viewer = std::make_shared<FakeViewer>();
    viewer->cine = true;
    menu->showMenuWithImagingViewController(viewer);
    EXPECT_EQ(tags(), (std::vector<std::int64_t>{15, 14, 16}));
    // These setters change the controller's state but not the menu already on screen. The menu has
    // to be shown again before Cine can appear.
    menu->menuController()->setUsingServerRendering(true);
    menu->menuController()->setAllowedToInteract(true);
    menu->menuController()->setAppStatusReady(true);
    menu->showMenuWithImagingViewController(viewer);
    // The controller appends Cine after Logout, yet it comes first here: the panel sorts items
    // into sections by group, and Cine's group 1 precedes group 2, which holds the other three.
    EXPECT_EQ(tags(), (std::vector<std::int64_t>{7, 15, 14, 16}));
    // A viewer that displays no images gets the short menu without Cine.
    viewer->images = false;
    // The viewer still reports cine as playing, so the missing images alone decide this case.
    menu->showMenuWithImagingViewController(viewer);
    EXPECT_EQ(tags(), (std::vector<std::int64_t>{15, 14, 16}));

    // Choosing Cine sends WorkflowActionShowCine and closes the menu.
    viewer->images = true;
    menu->showMenuWithImagingViewController(viewer);
    auto panel = menu->menuCollectionViewController();
    // Cells exist only after a layout pass. The window goes first, so that the collection view has
    // its size when it lays out its tiles.
    window->layoutIfNeeded();
    panel->collectionView()->layoutIfNeeded();
    // Row 0 of section 1, where Cine is the single item.
    auto cell = panel->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forRow(0, 1));
    ASSERT_TRUE(cell);
    // The tap goes in through the window, so it covers the whole path from touch to cell selection
    // to the delegate.
    ui::TouchSimulator(window).tapView(cell);
    // These are workflow action types, not item tags: the 15 here is unrelated to the App State
    // item's tag 15. One tap gives two actions, and their order is checked too.
    EXPECT_EQ(recorder->actions, (std::vector<std::int64_t>{15, 20}));
    EXPECT_TRUE(log.contains("INFO Selected Menu: Cine"));

    // A choice without an item is logged and does nothing.
    menu->didSelectMenuItem(nullptr, *panel);
    EXPECT_TRUE(log.contains("ERROR didSelectMenuItem: Error nil menuItem"));
    EXPECT_EQ(recorder->actions.size(), 2u);

    // The recorder carries out no action, so the test closes the menu with its own call. The panel
    // pointer taken earlier keeps the controller alive for the check that it has left its parent.
    menu->dismissMenuItems();
    EXPECT_FALSE(panel->parentViewController());
    EXPECT_FALSE(menu->isVisible());
}

// Builds the items by hand, without the menu controller, to test how the panel alone sorts them
// into sections and draws them.
TEST_F(MenuScreenTest, ThePanelShowsSectionsWithHeadingsAndTilesWithTheirLooks) {
    auto root = TovMenuModel::create("Main menu", 0, true, TovMenuGroupRoot);
    auto mode = TovMenuModel::create("View Mode", 0, true, TovMenuGroupView);
    auto twoD = TovMenuModel::create("2D", "2D", 20, true, TovMenuGroupView);
    twoD->setSelected(true);
    // One selected and enabled child and one disabled child, so that both looks can be compared
    // within one section.
    mode->childMenus() = {twoD, TovMenuModel::create("3D", "3D", 21, false, TovMenuGroupView)};
    auto reset = TovMenuModel::create("Reset", "Reset", 13, false, TovMenuGroupTools);
    auto hidden = TovMenuModel::create("Hidden", 99, true, TovMenuGroupRoot);
    auto logout = TovMenuModel::create("Logout", std::nullopt, 16, true, TovMenuGroupOther);
    auto panel = TovMenuCollectionViewController::create(OrvixMenuCollectionViewLayout(), {mode, reset, hidden, logout});
    // The sections are View, Tools and Other. The item of the root group is dropped, not given a
    // fourth section.
    ASSERT_EQ(panel->menuItems().size(), 3u);
    EXPECT_EQ(panel->menuItems()[0].size(), 2u) << "children in place of their parent";
    EXPECT_EQ(panel->menuItems()[1].size(), 1u);
    EXPECT_EQ(panel->menuItems()[2].size(), 1u) << "a root's group is never shown";

    // The width set here is the width the header must have below, so the frame comes before the
    // layout pass.
    panel->view()->setFrame({0, 0, 368, 500});
    parent->addSubview(panel->view());
    auto collection = panel->collectionView();
    collection->layoutIfNeeded();
    EXPECT_EQ(collection->numberOfSections(), 3);
    auto header = std::dynamic_pointer_cast<OrvixMenuHeaderCollectionReusableView>(
        collection->supplementaryViewForElementKind(ui::CollectionElementKindSectionHeader, 1));
    // The cast gives null for a view of another class, so this catches a missing header as well as
    // one of the wrong type.
    ASSERT_TRUE(header);
    EXPECT_EQ(header->titleLabel()->text(), "Tools");
    EXPECT_EQ(header->frame().size, (ui::Size{368, 30}));
    auto footer = collection->supplementaryViewForElementKind(ui::CollectionElementKindSectionFooter, 0);
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->frame().size.height, 5);

    // Takes the section first, while forRow takes the row first.
    auto tile = [&](long section, long row) {
        return std::dynamic_pointer_cast<OrvixMenuCollectionViewCell>(
            collection->cellForItemAtIndexPath(ui::IndexPath::forRow(row, section)));
    };
    // These are 2D, 3D and Logout, in that order.
    auto selected = tile(0, 0), disabled = tile(0, 1), plain = tile(2, 0);
    ASSERT_TRUE(selected && disabled && plain);
    EXPECT_EQ(selected->titleLabel()->text(), "2D");
    EXPECT_EQ(selected->layer()->borderWidth(), 1.0);
    EXPECT_EQ(selected->layer()->borderColor(), ui::Color::white(2.0 / 3.0));
    EXPECT_EQ(disabled->layer()->borderColor(), ui::Color::clear());
    EXPECT_TRUE(selected->isUserInteractionEnabled());
    EXPECT_FALSE(disabled->isUserInteractionEnabled());
    EXPECT_EQ(disabled->menuIcon()->tintColor(), BrandingStyle::getTableHeaderFooterBGColor());
    EXPECT_EQ(selected->menuIcon()->tintColor(), BrandingStyle::getBrandTint());
    ASSERT_TRUE(plain->menuIcon()->image()) << "an item without an image shows the generic icon";
    // A template image is drawn in the tint colour, so the tints checked above have an effect only
    // with this mode.
    EXPECT_EQ(plain->menuIcon()->image()->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);

    // An empty section has neither header nor footer.
    panel->updateMenuItems({logout});
    panel->reloadData();
    collection->layoutIfNeeded();
    // The 30 points are the height of the section's own header. If the two empty sections kept
    // theirs, with a footer of 5 each, the tile would start at 2 * 35 + 30 = 100.
    EXPECT_EQ(collection->frameForItemAtIndexPath(ui::IndexPath::forRow(0, 2)).y(), 30);
}

// The menu's longest titles read whole on their tiles (two lines, a smaller face where a word is wider than the
// tile), their letters clear of the tile's edges, and the panel hides what lies under it, also in its empty places.
TEST_F(MenuScreenTest, TileTitlesReadWholeAndThePanelHidesWhatLiesUnderIt) {
    const char* const titles[] = {"Collaboration",    "Metadata Display", "Link On Position", "Link Off Position",
                                  "Slab Thickness",   "Linked Scrolling", "App State Viewer", "JPEG Quality",
                                  "Share Study",      "Dictation",        "Help"};
    std::vector<TovMenuModel::Ref> items;
    // All items go into the Tools group, so a title's index in the array is also its row in that
    // section.
    for (const char* title : titles) items.push_back(TovMenuModel::create(title, "Menu", 1, true, TovMenuGroupTools));
    auto panel = TovMenuCollectionViewController::create(OrvixMenuCollectionViewLayout(), items);
    panel->view()->setFrame({0, 0, 368, 500});
    // Something bright under the panel: the picture and the overlay's text.
    parent->setBackgroundColor(ui::Color::rgba(1, 0, 0));
    parent->addSubview(panel->view());
    auto collection = panel->collectionView();
    collection->layoutIfNeeded();
    for (long row = 0; row < static_cast<long>(std::size(titles)); ++row) {
        auto tile = std::dynamic_pointer_cast<OrvixMenuCollectionViewCell>(
            collection->cellForItemAtIndexPath(ui::IndexPath::forRow(row, TovMenuGroupTools)));
        ASSERT_TRUE(tile) << titles[row];
        // The label's frame and font are read below, so the tile must have laid out its own views
        // first.
        tile->layoutIfNeeded();
        const auto label = tile->titleLabel();
        ASSERT_EQ(label->text(), titles[row]);
        EXPECT_FALSE(label->isTruncated()) << titles[row] << " at " << label->font().pointSize << " points";
        const std::string text = titles[row];
        // Walks through the title word by word. After the last space find returns npos, which min
        // cuts to the length. "Link On Position" gives the ranges 0 to 4, 5 to 7 and 8 to 16, then
        // start is 17 and the loop ends.
        for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
            end = std::min(text.find(' ', start), text.size());
            // Measured in the label's current font, so a face made smaller to fit counts at its
            // smaller size.
            ui::TextLayout word(text.substr(start, end - start), label->font());
            EXPECT_LE(word.size().width, label->bounds().width()) << titles[row] << ": a word broken inside";
        }
        EXPECT_GE(label->frame().minY(), tile->menuIcon()->frame().maxY()) << titles[row] << ": under the icon";
        EXPECT_LE(label->frame().maxY(), tile->bounds().maxY()) << titles[row];
    }

    // The panel drawn over the red: each title's letters (white, where the red has no green) lie inside its tile,
    // a few points clear of its edges, and none of the red shows in the empty places after the last tile.
    auto bitmap = ui::BitmapContext::create({368, 500}, 1.0);
    ASSERT_TRUE(bitmap);
    // The parent is drawn, not the panel, so that the red background lies under the panel in the
    // picture.
    parent->layer()->renderInContext(*bitmap);
    constexpr double kScale = 2, kClear = 4;
    auto fine = ui::BitmapContext::create({368, 500}, kScale);
    ASSERT_TRUE(fine);
    parent->layer()->renderInContext(*fine);
    for (long row = 0; row < static_cast<long>(std::size(titles)); ++row) {
        auto tile = collection->cellForItemAtIndexPath(ui::IndexPath::forRow(row, TovMenuGroupTools));
        const auto label = std::dynamic_pointer_cast<OrvixMenuCollectionViewCell>(tile)->titleLabel();
        // The bitmaps show the parent, so both rectangles are converted to its coordinates before
        // pixels are looked up.
        const ui::Rect place = tile->convertRectToView(tile->bounds(), parent.get());
        const ui::Rect text = label->convertRectToView(label->bounds(), parent.get());
        // The two limits start swapped, so the first letter pixel found sets both of them.
        double left = place.maxX(), right = place.minX();
        // The scan reaches 4 points past the tile on both sides, so letters that run over its edge
        // are found too. The lower limit stops at pixel 0: a tile at x 2 would otherwise start at
        // (2 - 4) * 2 = -4.
        const int firstX = std::max(0, static_cast<int>((place.minX() - kClear) * kScale));
        const int lastX = static_cast<int>((place.maxX() + kClear) * kScale);
        // Only the label's rows are scanned, because the icon above it could also have bright
        // pixels.
        for (int y = static_cast<int>(text.minY() * kScale); y < static_cast<int>(text.maxY() * kScale); ++y)
            for (int x = firstX; x < lastX; ++x)
                if (((fine->pixelAt(x, y) >> 8) & 0xFF) > 80) {
                    // Turns pixels back into points. kScale is a double, so halves survive: pixel
                    // 21 covers 10.5 to 11, and the right limit takes the pixel's far edge.
                    left = std::min(left, x / kScale);
                    right = std::max(right, (x + 1) / kScale);
                }
        EXPECT_GE(left, place.minX() + kClear) << titles[row] << ": its letters reach the tile's left edge";
        EXPECT_LE(right, place.maxX() - kClear) << titles[row] << ": its letters reach the tile's right edge";
    }
    const ui::Rect last = collection->frameForItemAtIndexPath(ui::IndexPath::forRow(std::size(titles) - 1, TovMenuGroupTools));
    // One point lies in the last tile's row, 30 points to its right, the other in the middle of
    // the panel's width, 20 points above its bottom.
    for (const ui::Point p : {ui::Point{last.maxX() + 30, last.midY()}, ui::Point{184, 480}}) {
        // This bitmap has scale 1, so a point's coordinates serve directly as pixel coordinates.
        const std::uint32_t pixel = bitmap->pixelAt(static_cast<int>(p.x), static_cast<int>(p.y));
        const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF;
        // The difference, not the red value, shows the background: bare red gives 255, while any
        // grey gives 0 however bright it is. The 2 leaves room for rounding.
        EXPECT_LE(red - green, 2) << "the red shows through at " << p.x << ", " << p.y;
    }
}

}  // namespace
