/*
 * Drives view controllers, alerts, the screen, the device and the application object through their
 * public calls and checks the state each call leaves. Much of that state belongs to the whole
 * process, so the fixture clears the key window and the recorded alerts between tests, and a test
 * that changes anything else puts it back itself. Who presents whom can be read straight after a
 * call, while the completion of a presentation arrives only when the main run loop turns.
 */
#include <gtest/gtest.h>

#include "platform/base/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Button.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

namespace {

using namespace ui;

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { AlertController::clearPresentedAlerts(); }
    // Lets go of the key window as well as the alerts, because the presentation test begins by
    // expecting that there is none.
    void TearDown() override {
        Window::setKeyWindow(nullptr);
        AlertController::clearPresentedAlerts();
    }
};

TEST_F(UiTest, PresentationChainsFromTheKeyWindowsRoot) {
    EXPECT_EQ(Window::keyWindow(), nullptr);
    auto window = Window::create();
    // A window made without a frame takes the main screen's bounds; comparing with the live screen
    // keeps this true whatever size the screen has.
    EXPECT_EQ(window->frame(), Screen::mainScreen()->bounds());
    auto root = ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(Application::sharedApplication()->keyWindow(), window);
    EXPECT_EQ(window->topMostViewController(), root);

    auto modal = ViewController::create();
    bool completed = false;
    // The completion writes to a local by reference, so the run loop below has to deliver it
    // before the test returns.
    root->presentViewController(modal, true, [&] { completed = true; });
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_FALSE(completed) << "completions run in a later pass";
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return completed; }, 10));

    auto second = ViewController::create();
    // The root already presents modal, so this request changes nothing and second stays free for
    // modal to present.
    root->presentViewController(second, false);
    EXPECT_EQ(root->presentedViewController(), modal) << "one presentation at a time";
    modal->presentViewController(second, false);
    // The search for the topmost controller follows the chain from root through modal to second.
    EXPECT_EQ(window->topMostViewController(), second);

    second->dismissViewControllerAnimated(false);  // a controller presenting nothing asks its presenter
    EXPECT_EQ(modal->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), modal);

    // Builds the chain root, modal, second again, so that the next dismissal starts at the bottom
    // with two controllers above it.
    modal->presentViewController(second, false);
    root->dismissViewControllerAnimated(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->presentedViewController(), nullptr) << "dismissing takes the whole chain above down";
    EXPECT_EQ(second->presentingViewController(), nullptr);
    EXPECT_EQ(window->topMostViewController(), root);
}

TEST_F(UiTest, PresentedAlertsAreRecordedForTests) {
    auto root = ViewController::create();
    auto alert = AlertController::alertControllerWithTitle("Internal Error", "[Part handler]\nfile:12\n\nbad",
                                                           AlertControllerStyle::Alert);
    // A count rather than a flag, so a handler that ran twice for one tap would show.
    int handled = 0;
    alert->addAction(AlertAction::actionWithTitle("OK", AlertActionStyle::Default));
    alert->addAction(AlertAction::actionWithTitle("Retry", AlertActionStyle::Cancel, [&](AlertAction& a) {
        EXPECT_EQ(a.title(), "Retry");
        ++handled;
    }));
    EXPECT_TRUE(AlertController::presentedAlerts().empty()) << "made, not yet presented";
    // The root is in no window here, and the alert is recorded all the same.
    root->presentViewController(alert, true);

    auto alerts = AlertController::presentedAlerts();
    // Stops the test on a wrong count, since the lines below index into the list.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->alertTitle(), "Internal Error");
    EXPECT_EQ(alerts[0]->message(), "[Part handler]\nfile:12\n\nbad");
    EXPECT_EQ(alerts[0]->preferredStyle(), AlertControllerStyle::Alert);
    ASSERT_EQ(alerts[0]->actions().size(), 2u);
    EXPECT_EQ(alerts[0]->actions()[0]->title(), "OK");
    EXPECT_FALSE(alerts[0]->actions()[0]->hasHandler());

    // The index follows the order in which actions were added, so 1 is Retry. Its handler and the
    // dismissal both happen inside this call, with no turn of the run loop.
    alert->tapAction(1);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    AlertController::clearPresentedAlerts();
    EXPECT_TRUE(AlertController::presentedAlerts().empty());
}

// Without the tests' record, nothing keeps an alert once it has been answered.
TEST_F(UiTest, AnAnsweredAlertIsKeptByNothingWhenTheRecordIsOff) {
    // The switch is shared by all tests in the process: it has to be on at the start, and the last
    // line turns it on again for tests that read the record.
    ASSERT_TRUE(AlertController::recordsPresentedAlerts());
    AlertController::setRecordsPresentedAlerts(false);
    auto root = ViewController::create();
    std::weak_ptr<AlertController> weak;
    {
        // The inner scope ends the test's own strong reference, so weak can expire only if the
        // presentation and any queued task have let go too.
        auto alert = AlertController::alertControllerWithTitle("Error", "gone", AlertControllerStyle::Alert);
        alert->addAction(AlertAction::actionWithTitle("OK", AlertActionStyle::Cancel));
        root->presentViewController(alert, false);
        EXPECT_EQ(root->presentedViewController(), alert);
        alert->tapAction(0);
        weak = alert;
    }
    // A queued task could still hold the alert, so the loop runs until none is pending before weak
    // is checked.
    base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 10);
    EXPECT_TRUE(AlertController::presentedAlerts().empty());
    EXPECT_TRUE(weak.expired());
    AlertController::setRecordsPresentedAlerts(true);
}

TEST_F(UiTest, AnAlertOverAWindowShowsItsButtonsAndATapOnOneAnswersIt) {
    auto window = Window::create(Rect::make(0, 0, 375, 667));
    auto root = ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto alert = AlertController::alertControllerWithTitle("Error", "Name field must not be empty.",
                                                           AlertControllerStyle::Alert);
    std::vector<std::string> tapped;
    alert->addAction(AlertAction::actionWithTitle("Retry", AlertActionStyle::Default,
                                                  [&](AlertAction& a) { tapped.push_back(a.title()); }));
    alert->addAction(AlertAction::actionWithTitle("OK", AlertActionStyle::Cancel,
                                                  [&](AlertAction& a) { tapped.push_back(a.title()); }));
    root->presentViewController(alert, true);
    EXPECT_EQ(root->view()->window(), window) << "the screen stays behind the alert";
    // The alert's view fills the window and not just the box, so the tap at (10, 10) below falls
    // inside it but beside the box.
    EXPECT_EQ(alert->view()->frame(), window->bounds());
    auto ok = alert->buttonForAction(1);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->currentTitle(), "OK");
    EXPECT_EQ(alert->buttonForAction(0)->frame().y(), ok->frame().y()) << "two actions side by side";

    TouchSimulator touches(window);
    touches.tap({10, 10});
    EXPECT_EQ(root->presentedViewController(), alert) << "a tap beside the box answers nothing";
    EXPECT_TRUE(tapped.empty());
    // Unlike tapAction, this goes through touch delivery to the button, which then has to answer
    // with its own action.
    touches.tapView(ok);
    EXPECT_EQ(tapped, std::vector<std::string>{"OK"});
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(alert->view()->window(), nullptr);
}

TEST_F(UiTest, ScreenDeviceAndOrientationAreSettable) {
    auto screen = Screen::mainScreen();
    // Saved first because the screen is process-wide and this fixture does not restore it.
    auto bounds = screen->bounds();
    auto scale = screen->scale();
    screen->setBounds(Rect::make(0, 0, 1024, 768));
    screen->setScale(1);
    EXPECT_EQ(Screen::mainScreen()->bounds().width(), 1024);
    EXPECT_EQ(Screen::mainScreen()->scale(), 1);
    screen->setBounds(bounds);
    screen->setScale(scale);

    auto device = Device::currentDevice();
    EXPECT_EQ(device->userInterfaceIdiom(), UserInterfaceIdiom::Phone);
    // The default mask follows the device's idiom: a phone leaves out upside down, a pad allows
    // every orientation.
    EXPECT_EQ(ViewController::create()->supportedInterfaceOrientations(), InterfaceOrientationMaskAllButUpsideDown);
    device->setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    EXPECT_EQ(ViewController::create()->supportedInterfaceOrientations(), InterfaceOrientationMaskAll);
    device->setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    device->setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(device->orientation(), DeviceOrientation::LandscapeLeft);
    device->setOrientation(DeviceOrientation::Portrait);

    auto app = Application::sharedApplication();
    app->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    // Pins the number behind the enumerator, so reordering the enumeration breaks this check.
    EXPECT_EQ(static_cast<long>(app->statusBarOrientation()), 3);
    EXPECT_TRUE(isLandscape(app->statusBarOrientation()));
    app->setStatusBarOrientation(InterfaceOrientation::Portrait);
}

}  // namespace
