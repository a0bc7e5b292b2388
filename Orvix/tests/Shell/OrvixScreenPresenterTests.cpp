// The presentation of screens and alerts on a navigation controller of the test's own, without the app controller:
// one modal screen at a time, the alerts that stay over a replaced screen, a screen over another presented one
// that goes alone, and pushes in a later pass.
#include <gtest/gtest.h>

#include <memory>

#include "Orvix/Shell/OrvixScreenPresenter.h"
#include "platform/base/RunLoop.h"
#include "support/ScopedUiState.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace orvixtest {
namespace {

constexpr double kPatience = 10;

class ScreenPresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = ScopedUiState::keyWindow();
        window->setRootViewController(navigation);
    }
    void TearDown() override { ui::AlertController::clearPresentedAlerts(); }
    OrvixScreenPresenter presenter() {
        std::weak_ptr<ui::NavigationController> weak = navigation;
        return OrvixScreenPresenter([weak] { return weak.lock(); }, [this] { ++replacements; });
    }
    std::shared_ptr<ui::ViewController> top() const { return OrvixScreenPresenter::topViewController(navigation); }
    static void pump() {
        bool drained = false;
        base::RunLoop::main().post([&] { base::RunLoop::main().post([&] { drained = true; }); });
        base::RunLoop::main().runUntil([&] { return drained; }, kPatience);
    }
    static std::shared_ptr<ui::AlertController> alert(const char* title) {
        auto made = ui::AlertController::alertControllerWithTitle(title, std::nullopt, ui::AlertControllerStyle::Alert);
        made->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Default));
        return made;
    }

    ScopedUiState state;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation = ui::NavigationController::create(ui::ViewController::create());
    int replacements = 0;
};

TEST_F(ScreenPresenterTest, ANewScreenTakesThePlaceOfThePresentedOneAndItsAlertsStayOverIt) {
    const auto shows = presenter();
    const auto login = ui::ViewController::create();
    const auto selection = ui::ViewController::create();
    shows.dismissCurrentAndPresentViewController(login);
    EXPECT_EQ(navigation->presentedViewController(), login);
    // A failed login's alert over the login; a plain screen over the alert goes with the login.
    const auto failed = alert("Error");
    login->presentViewController(failed, false);
    shows.dismissCurrentAndPresentViewController(selection);
    EXPECT_EQ(navigation->presentedViewController(), selection);
    EXPECT_EQ(selection->presentedViewController(), failed) << "the alert stays in view over the new screen";
    EXPECT_FALSE(login->presentingViewController());
    EXPECT_EQ(replacements, 2) << "each replacement closes what hangs over the old screen first";
    // No screen: nothing replaced, nothing closed.
    shows.dismissCurrentAndPresentViewController(nullptr);
    EXPECT_EQ(replacements, 2);
    EXPECT_EQ(navigation->presentedViewController(), selection);
}

TEST_F(ScreenPresenterTest, AScreenOverAnotherPresentedOneGoesAlone) {
    const auto shows = presenter();
    const auto login = ui::ViewController::create();
    const auto help = ui::ViewController::create();
    shows.dismissCurrentAndPresentViewController(login);
    shows.presentOnTop(help, false);
    EXPECT_EQ(login->presentedViewController(), help);
    EXPECT_EQ(top(), help);
    shows.dismissPresentedViewController(*help);
    EXPECT_EQ(navigation->presentedViewController(), login) << "the login under the help comes back";
    EXPECT_FALSE(login->presentedViewController());
    // Any other screen: what the navigation presents goes (the screen named is not read).
    shows.dismissPresentedViewController(*navigation);
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(ScreenPresenterTest, APushComesInALaterPassWhileTheNavigationIsThere) {
    auto shows = std::make_unique<OrvixScreenPresenter>(presenter());
    const auto report = ui::ViewController::create();
    shows->pushViewControllerUsingMainThread(report);
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "not in the same pass";
    shows.reset();  // the push does not need the presenter any more
    pump();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers().back(), report);
    // The navigation gone by the later pass: nothing is pushed, nothing fails.
    std::weak_ptr<ui::NavigationController> gone = navigation;
    presenter().pushViewControllerUsingMainThread(ui::ViewController::create());
    window->setRootViewController(nullptr);
    navigation.reset();
    pump();
    EXPECT_TRUE(gone.expired());
}

TEST_F(ScreenPresenterTest, TheSessionAlertReplacesThePresentedScreenAndItsOKCallsBack) {
    const auto shows = presenter();
    shows.dismissCurrentAndPresentViewController(ui::ViewController::create());
    int answered = 0;
    shows.showAlert("Load Failure", "No series to load.", [&] { ++answered; });
    auto shown = std::dynamic_pointer_cast<ui::AlertController>(navigation->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title(), "Load Failure");
    EXPECT_EQ(shown->message(), "No series to load.");
    ASSERT_EQ(shown->actions().size(), 1u);
    EXPECT_EQ(shown->actions()[0]->title(), "OK");
    EXPECT_EQ(answered, 0) << "nothing happens until it is answered";
    shown->actions()[0]->callHandler();
    EXPECT_EQ(answered, 1);
    // The older server's warning goes over whatever is shown by then, and its OK only closes it.
    shows.showOlderServerAlert();
    pump();
    auto warning = std::dynamic_pointer_cast<ui::AlertController>(shown->presentedViewController());
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->title(), "Warning: Older Server");
    ASSERT_EQ(warning->actions().size(), 1u);
    EXPECT_FALSE(warning->actions()[0]->hasHandler());
    EXPECT_EQ(warning->actions()[0]->style(), ui::AlertActionStyle::Cancel);
}

}  // namespace
}  // namespace orvixtest
