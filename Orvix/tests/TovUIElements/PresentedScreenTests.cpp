/*
 * Checks the frames a presented modal screen gives its bars and content, and the slide of child
 * screens into and out of a parent. The space above the navigation bar depends on the device idiom
 * and on whether the app services report multitasking; the tests set both and then let layout run.
 * The slides run on a virtual clock, so a test can stop in the middle and compare the layer's
 * presented position with the view's final frame.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/TovUIElements/TovPresentedModalViewController.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Device.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace {

using orvixtest::RecordingAppServices;
using orvixtest::ScopedAppBundle;
using orvixtest::ScopedUiState;
using ui::Rect;

class PresentedScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory has to exist first, because copying a file does not create missing
        // parents. The style file supplies the brand colour that the layout test dereferences.
        std::filesystem::create_directories(bundle.file("json"));
        std::filesystem::copy(ScopedAppBundle::shippedResources() + "/json/brandstyle.json", bundle.file("json/brandstyle.json"));
    }
    ScopedAppBundle bundle;
    ScopedUiState state;
    RecordingAppServices::Installation services = RecordingAppServices::install();
};

// The spacing is 20 except on a tablet that is not multitasking, where it is 0.
TEST_F(PresentedScreenTest, TheStatusBarSpacingFollowsTheDeviceAndMultitasking) {
    struct Case {
        ui::UserInterfaceIdiom idiom;
        bool multitasking;
        double spacing;
    };
    for (const auto& c : {Case{ui::UserInterfaceIdiom::Phone, false, 20}, Case{ui::UserInterfaceIdiom::Unspecified, false, 20},
                          Case{ui::UserInterfaceIdiom::Pad, false, 0}, Case{ui::UserInterfaceIdiom::Pad, true, 20}}) {
        ui::Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        services->setMultitasking(c.multitasking);
        // Created anew for each case, after the device and the services have been set.
        auto screen = TovPresentedModalViewController::create();
        screen->view()->layoutIfNeeded();
        EXPECT_EQ(screen->statusBarConstraint()->constant(), c.spacing);
        EXPECT_EQ(screen->topNavigationBar()->frame(), (Rect{0, c.spacing, 375, 44}));
        EXPECT_EQ(screen->bottomToolbar()->frame(), (Rect{0, 623, 375, 44}));
        // The content fills the gap between the bars. With a spacing of 20 it starts at 20 + 44 =
        // 64 and is 559 high, so it ends at 623, where the toolbar begins.
        EXPECT_EQ(screen->contentFrame(), (Rect{0, c.spacing + 44, 375, 579 - c.spacing}));
        EXPECT_EQ(screen->view()->backgroundColor(), *TovAppearance::brandColor(ColorViewBackground));
    }
}

TEST_F(PresentedScreenTest, ATabletGoingIntoSplitViewGetsTheSpacingAtTheNextConstraintUpdate) {
    ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    auto window = ScopedUiState::keyWindow({0, 0, 1024, 768});
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    auto screen = TovPresentedModalViewController::create();
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    screen->setPreferredContentSize({375, 500});
    root->presentViewController(screen, true);
    // Runs the pending layout, so the spacing checked next is the one for a tablet using its full
    // screen.
    ui::Transaction::flush();
    EXPECT_EQ(screen->statusBarConstraint()->constant(), 0.0);

    // The shell reports the split: narrow, compact, multitasking.
    services->setMultitasking(true);
    EXPECT_EQ(screen->statusBarConstraint()->constant(), 0.0) << "nothing until the platform updates the constraints";
    // The new width makes the platform update the constraints at the next flush, and this is when
    // the screen reads the multitasking state again.
    window->setFrame({0, 0, 507, 768});
    ui::Transaction::flush();
    EXPECT_EQ(screen->statusBarConstraint()->constant(), 20.0);
    EXPECT_EQ(screen->topNavigationBar()->frame().y(), 20.0);
    EXPECT_EQ(screen->view()->frame(), (Rect{0, 0, 507, 768})) << "a form sheet covers a compact window";
}

TEST_F(PresentedScreenTest, ChildScreensSlideInAndOutOnTheClock) {
    // Installed before the first slide, so that time moves just when the test advances it.
    auto clock = state.installVirtualClock();
    auto window = ScopedUiState::keyWindow();
    auto parent = ui::ViewController::create();
    window->setRootViewController(parent);

    auto child = ui::ViewController::create();
    child->view()->setFrame({30, 40, 200, 300});
    showContentViewControllerAnimated(*parent, child);
    EXPECT_EQ(child->parentViewController(), parent);
    EXPECT_EQ(child->view()->superview(), parent->view());
    EXPECT_EQ(child->view()->frame(), (Rect{0, 0, 200, 300})) << "ends at the origin of its bounds";
    // A layer's position is the centre of its view. The child is 200 wide, so an origin of -200
    // gives -100, and the final origin of 0 gives 100.
    EXPECT_EQ(child->view()->layer()->presentation().position.x, -100) << "starts just left of its place";
    // The slide starts at the child's old height: 40 plus half of 300. It ends at the top, so the
    // child moves up as well as in.
    EXPECT_EQ(child->view()->layer()->presentation().position.y, 190);
    ScopedUiState::advance(clock, 0.1);
    double halfway = child->view()->layer()->presentation().position.x;
    // At constant speed the centre would be at 0 halfway from -100 to 100.
    EXPECT_LT(halfway, 0) << "ease-in: slow at first";
    EXPECT_GT(halfway, -100);
    // Brings the total to 0.21 seconds, just past the end of the slide.
    ScopedUiState::advance(clock, 0.11);
    EXPECT_EQ(child->view()->layer()->presentation().position.x, 100);

    dismissContentViewControllerAnimated(*parent, child);
    // The frame takes its final value at once, while the picture on screen is still moving there.
    // The child is removed from its parent when the slide has ended.
    EXPECT_EQ(child->view()->frame(), (Rect{-200, 0, 200, 300}));
    ScopedUiState::advance(clock, 0.1);
    EXPECT_EQ(child->parentViewController(), parent) << "still there during the slide";
    EXPECT_EQ(child->view()->superview(), parent->view());
    ScopedUiState::advance(clock, 0.11);
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_EQ(child->view()->superview(), nullptr);
    EXPECT_TRUE(parent->childViewControllers().empty());

    // The plain forms, and dismissing what is not shown.
    auto other = ui::ViewController::create();
    showContentViewControllerIsAnimated(*parent, other, false);
    EXPECT_EQ(other->view()->superview(), parent->view());
    // Deliberately passes a controller that is not the parent of other; the removal goes by
    // other's own parent.
    dismissContentViewControllerIsAnimated(*child, other, false);
    EXPECT_EQ(other->parentViewController(), nullptr) << "whichever controller the parent is";
    // Already dismissed, so this second call has nothing to remove and must leave things as they
    // are.
    dismissContentViewController(*parent, other);
    EXPECT_EQ(other->view()->superview(), nullptr);
}

}  // namespace
