/*
 * Checks three on-screen indicators against exact frames: a progress panel hosted by a screen, a
 * bar or spinner placed in a parent view, and a small marker picture inside a cell. The fixture
 * copies the shipped resources into the bundle before each test, so the marker finds its picture.
 * Each test then moves one element through its life, from creation through placement to, for the
 * panel and the bar, removal. Expected positions are worked out from the parent's or the given
 * rectangle's size, so a change of layout constants must be carried into these numbers.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/TovUIElements/KOIconImageView.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "Orvix/TovUIElements/ProgressBar.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace {

using orvixtest::ScopedAppBundle;
using orvixtest::ScopedUiState;
using ui::Rect;

class ProgressDisplaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Existing files are overwritten because the copy would otherwise report an error for a
        // file the bundle already holds.
        std::filesystem::copy(ScopedAppBundle::shippedResources(), bundle.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    // Members are destroyed in reverse order, so the UI state goes before the bundle.
    ScopedAppBundle bundle;
    ScopedUiState state;
};

TEST_F(ProgressDisplaysTest, ThePanelIsMadeHiddenAndCentredOnARectangleWhereverItLies) {
    auto screen = ui::ViewController::create();
    auto window = ScopedUiState::keyWindow();
    window->setRootViewController(screen);
    auto panel = OrvixProgressMonitorViewController::create("Connecting...");
    showContentViewController(*screen, panel);
    auto view = panel->view();
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->layer()->cornerRadius(), 8.0);
    EXPECT_EQ(panel->progressLabel()->text(), "Connecting...");
    EXPECT_TRUE(panel->progressSpinner()->isAnimating());
    EXPECT_EQ(panel->viewWithIdentifier("progressLabel"), panel->progressLabel());
    EXPECT_EQ(view->backgroundColor(), *TovAppearance::brandColor(ColorTableHeaderFooterBackground));
    window->layoutIfNeeded();

    // Only the origin changes from here on; the panel keeps this size of 100 by 50 in every
    // placement below.
    view->setFrame({0, 0, 100, 50});
    struct Case {
        Rect area;
        ui::Point origin;
    };
    // The second rectangle has its centre at (200, 350); less half the panel, (50, 25), that gives
    // (150, 325). Using the size alone would pass only the first case. The third rectangle is
    // smaller than the panel, which then overhangs it evenly: 40 + 30 - 50 = 20 and 10 + 15 - 25 =
    // 0.
    for (const auto& c : {Case{{0, 0, 200, 100}, {50, 25}}, Case{{100, 300, 200, 100}, {150, 325}},
                          Case{{40, 10, 60, 30}, {20, 0}}}) {
        panel->startProgressMonitorInSubFrame(c.area);
        EXPECT_EQ(view->frame(), (Rect{c.origin, {100, 50}})) << toString(c.area);
        EXPECT_FALSE(view->isHidden());
        EXPECT_EQ(view->frame().center(), c.area.center()) << "centred on the rectangle itself";
        panel->hideProgressMonitor();
        EXPECT_TRUE(view->isHidden());
    }

    // Without a rectangle: centred in the screen's view and brought to its front.
    screen->view()->addSubview(ui::View::create({0, 0, 50, 50}));
    panel->startProgressMonitor();
    // These numbers follow from a screen view of 375 by 667: (375 - 100) / 2 and (667 - 50) / 2.
    EXPECT_EQ(view->frame(), (Rect{137.5, 308.5, 100, 50}));
    // The plain view was added after the panel, so the panel is last only if starting it moves it
    // there.
    EXPECT_EQ(screen->view()->subviews().back(), view);

    // Stopping takes the panel off its screen, view and all.
    panel->stopProgressMonitor();
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(panel->parentViewController(), nullptr);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_TRUE(screen->childViewControllers().empty());
}

TEST_F(ProgressDisplaysTest, AProgressBarSitsNearItsParentsBottomAndGoesWithIt) {
    auto parent = ui::View::create({40, 60, 320, 300});
    std::weak_ptr<ui::View> label, indicator;
    {
        auto bar = ProgressBar::create(PROGRESS_BAR_TYPE_DETERMINATE, "Loading", parent, false);
        label = bar->titleLabel();
        indicator = bar->view();
        // In the parent's own coordinates, the bar takes the middle half of the width, 80 to 240,
        // and starts 96 above the bottom. The label begins where the bar ends, 204 + 24 = 228.
        EXPECT_EQ(bar->view()->frame(), (Rect{80, 204, 160, 24}));
        EXPECT_EQ(bar->titleLabel()->frame(), (Rect{0, 228, 320, 20}));
        EXPECT_EQ(bar->titleLabel()->textColor(), ui::Color::white(0.5));
        EXPECT_EQ(bar->title(), "Loading");
        bar->setProgress(0.5f);
        EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<ui::ProgressView>(bar->view())->progress(), 0.5);
        // Both follow the parent's bottom when it grows.
        parent->setFrame({40, 60, 320, 400});
        EXPECT_EQ(bar->view()->frame().y(), 304);
        EXPECT_EQ(bar->titleLabel()->frame().y(), 328);
        EXPECT_EQ(parent->subviews().size(), 2u);
    }
    EXPECT_TRUE(parent->subviews().empty()) << "releasing the bar takes its views away";

    auto spinner = ProgressBar::create(PROGRESS_BAR_TYPE_INDETERMINATE, "Rendering", parent, true);
    // The spinner is 24 square and centred, (320 - 24) / 2 = 148, at the same 96 above the bottom
    // of the parent, now 400 high.
    EXPECT_EQ(spinner->view()->frame(), (Rect{148, 304, 24, 24}));
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::ActivityIndicatorView>(spinner->view())->isAnimating());
    // The last argument of create chooses white text with a shadow; the bar above passed false and
    // got mid grey.
    EXPECT_EQ(spinner->titleLabel()->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(spinner->titleLabel()->shadowColor(), ui::Color::black());
    EXPECT_EQ(spinner->titleLabel()->shadowOffset(), (ui::Size{1, 1}));
    spinner->setProgress(0.7f);  // nothing to set on a spinner
    spinner->setTitleTextColor(ui::Color::redColor());
    EXPECT_EQ(spinner->titleLabel()->textColor(), ui::Color::redColor());

    // The capture must exist before create runs, as the error is logged there. An unknown type
    // still yields an object, but one without a view.
    orvixtest::LogCapture log;
    auto impossible = ProgressBar::create(7, "?", parent, false);
    EXPECT_EQ(impossible->view(), nullptr);
    EXPECT_TRUE(log.contains("ERROR Internal Error: Impossible ProgressBarType"));
}

TEST_F(ProgressDisplaysTest, TheKeyObjectMarkerTakesItsPlaceOnlyInAView) {
    auto marker = KOIconImageView::create({1, 2, 3, 4});
    ASSERT_NE(marker->image(), nullptr) << "the bundle's marker picture";
    EXPECT_LE(marker->image()->size().width, 14);
    EXPECT_LE(marker->image()->size().height, 18);
    // Without a superview the call leaves the frame alone; inside the cell it replaces both origin
    // and size.
    marker->calculatePosition();
    EXPECT_EQ(marker->frame(), (Rect{1, 2, 3, 4}));
    auto cell = ui::View::create({0, 0, 200, 120});
    cell->addSubview(marker);
    marker->calculatePosition();
    EXPECT_EQ(marker->frame(), (Rect{5, 35, 14, 18}));
}

}  // namespace
