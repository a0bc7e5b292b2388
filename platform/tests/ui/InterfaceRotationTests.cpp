// The interface turning with the device: only when the top navigation controller agrees and the window supports
// the orientation, and by the device's notifications while it is followed.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace {

// Presents a navigation controller, without animation, over the root of a portrait 768 x 1024 key
// window, so that the controller is already on top when a test sends its first turn.
class InterfaceRotationTest : public uitest::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);  // every orientation
        ui::Screen::mainScreen()->setBounds(ui::Rect::make(0, 0, 768, 1024));
        window = keyWindow({0, 0, 768, 1024});
        root = ui::ViewController::create();
        window->setRootViewController(root);
        navigation = ui::NavigationController::create(ui::ViewController::create());
        root->presentViewController(navigation, false);
    }
    // The rule and the following are set through static calls, so they would outlast the test. The
    // first test's rule also refers to locals of its body, which are gone by now: it must be
    // dropped before anything can ask it again.
    void TearDown() override {
        ui::NavigationController::setAutorotationRule(nullptr);
        ui::InterfaceRotation::stopFollowing();
        ToolkitTest::TearDown();
    }
    ui::InterfaceOrientation orientation() const { return ui::Application::sharedApplication()->statusBarOrientation(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(InterfaceRotationTest, TheTopNavigationControllerDecides) {
    bool allowed = false;
    const ui::NavigationController* asked = nullptr;
    // Captures by reference, so flipping `allowed` later changes the answer without installing the
    // rule again.
    ui::NavigationController::setAutorotationRule([&](const ui::NavigationController& controller) {
        asked = &controller;
        return allowed;
    });
    EXPECT_FALSE(ui::InterfaceRotation::deviceOrientationDidChange(ui::DeviceOrientation::LandscapeLeft));
    EXPECT_EQ(asked, navigation.get());
    EXPECT_EQ(orientation(), ui::InterfaceOrientation::Portrait);
    EXPECT_EQ(window->frame().size.width, 768);

    allowed = true;
    EXPECT_TRUE(ui::InterfaceRotation::deviceOrientationDidChange(ui::DeviceOrientation::LandscapeLeft));
    // Interface and device are named from opposite sides: a device in LandscapeLeft gives an
    // interface in LandscapeRight, and the other way round.
    EXPECT_EQ(orientation(), ui::InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(window->frame(), ui::Rect::make(0, 0, 1024, 768));
    // The screen turns with the window: both swap 768 x 1024 for 1024 x 768.
    EXPECT_EQ(ui::Screen::mainScreen()->bounds(), ui::Rect::make(0, 0, 1024, 768));
    // Landscape to landscape keeps the size; face up changes nothing.
    EXPECT_TRUE(ui::InterfaceRotation::deviceOrientationDidChange(ui::DeviceOrientation::LandscapeRight));
    EXPECT_EQ(window->frame().size.width, 1024);
    EXPECT_FALSE(ui::InterfaceRotation::deviceOrientationDidChange(ui::DeviceOrientation::FaceUp));
    EXPECT_EQ(orientation(), ui::InterfaceOrientation::LandscapeLeft);
}

TEST_F(InterfaceRotationTest, AnOrientationTheWindowDoesNotSupportIsRefused) {
    ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);  // no upside down
    // No rule is installed in this test, so the refusal comes from the Phone idiom; the landscape
    // turn after it shows that other turns still pass.
    EXPECT_FALSE(ui::InterfaceRotation::deviceOrientationDidChange(ui::DeviceOrientation::PortraitUpsideDown));
    EXPECT_TRUE(ui::InterfaceRotation::deviceOrientationDidChange(ui::DeviceOrientation::LandscapeLeft));
}

TEST_F(InterfaceRotationTest, FollowingTheDeviceTurnsOnItsNotifications) {
    auto device = ui::Device::currentDevice();
    device->setOrientation(ui::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(orientation(), ui::InterfaceOrientation::Portrait) << "not followed yet";
    // Back to portrait before following starts, so that the quarter turn begins from a known side:
    // from Portrait it must reach the device's LandscapeLeft, which is the interface's
    // LandscapeRight.
    device->setOrientation(ui::DeviceOrientation::Portrait);
    ui::InterfaceRotation::follow();
    device->setOrientation(ui::InterfaceRotation::quarterTurn(device->orientation()));
    EXPECT_EQ(orientation(), ui::InterfaceOrientation::LandscapeRight);
    // Must also switch off the device's own notifications, not just stop listening to them.
    ui::InterfaceRotation::stopFollowing();
    EXPECT_FALSE(device->isGeneratingDeviceOrientationNotifications());
}

}  // namespace
