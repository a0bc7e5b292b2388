// The login screen on its own, driven by taps and typing with the screen shell as its delegate: what it shows,
// what it sends, its one alert, its progress panel, the development autofill, and where the password goes.
#include <gtest/gtest.h>

#include "Orvix/Configuration/AppConfiguration.h"
#include "ScreenTestSupport.h"
#include "Orvix/ServerScreens/OrvixServerEditViewController.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "support/LogCapture.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

using namespace orvix;

namespace {

using namespace screentest;

// Each test shows a screen through the shell, acts on it by touch and then reads the actions,
// dismissals or alerts that result. The shell outlives the individual screens, so tests that show
// several clear or count its records themselves.
class LoginScreenTest : public ScreenTest {
protected:
    // The screen as the shell shows it for the server.
    std::shared_ptr<TovLoginViewController> show(const std::string& serverName = "Reference",
                                                 std::optional<std::string> alertTitle = std::nullopt,
                                                 std::optional<std::string> alertMessage = std::nullopt) {
        auto screen = TovLoginViewController::create(serverName);
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        screen->setDelegate(std::static_pointer_cast<TovPresentedViewControllerDelegate>(shell));
        // Both texts are set before the shell presents the screen, because the alert is raised
        // when the screen is shown.
        screen->setLoginAlertTitle(std::move(alertTitle));
        screen->setLoginAlertMessage(std::move(alertMessage));
        shell->dismissCurrentAndPresentViewController(screen);
        // Gives the fields and bar buttons their positions before a test taps them.
        window->layoutIfNeeded();
        return screen;
    }
    void setSession(const std::string& url) {
        // The parsed URL is dereferenced unchecked, so callers must pass an address that parses.
        services->setCurrentSession(Session::createWithURL(*net::URL::parse(url)));
    }
    static bool panelShown(const TovLoginViewController& screen) {
        // The order matters: a released panel is null, and view() is asked for only once the view
        // is loaded, so the check itself never causes loading.
        return screen.progressSpinner() && screen.progressSpinner()->isViewLoaded() &&
               !screen.progressSpinner()->view()->isHidden();
    }
};

TEST_F(LoginScreenTest, ShowsTheServerItsAddressAndAFormWhosePasswordIsHidden) {
    // Set before the screen is shown, since the address label is filled from the current session.
    // The port must appear in it as well.
    setSession("https://pacs.example.org:8443");
    auto screen = show("Radiology North");
    EXPECT_EQ(screen->topNavigationBar()->topItem()->title(), "Radiology North");
    EXPECT_EQ(screen->cancelItem()->title(), "Cancel");
    EXPECT_EQ(screen->loginItem()->title(), "Login");
    EXPECT_EQ(screen->usernameLabel()->text(), "Username");
    EXPECT_EQ(screen->passwordLabel()->text(), "Password");
    EXPECT_TRUE(screen->topLogo()->image());
    EXPECT_TRUE(screen->bottomLogo()->image());
    EXPECT_TRUE(screen->passwordField()->isSecureTextEntry());
    EXPECT_FALSE(screen->usernameField()->isSecureTextEntry());
    EXPECT_EQ(screen->serverAddressLabel()->text(), "https://pacs.example.org:8443") << "where the password goes";
    EXPECT_FALSE(screen->serverAddressLabel()->isHidden());
    EXPECT_EQ(screen->viewWithIdentifier("passwordField"), screen->passwordField()) << "outlets by name";

    // The panel is there from the start, idle.
    ASSERT_TRUE(screen->progressSpinner());
    // The panel is a child controller of the login screen; the logging test below checks that this
    // tie is undone when the screen goes.
    EXPECT_EQ(screen->progressSpinner()->parentViewController(), screen);
    EXPECT_EQ(screen->progressSpinner()->progressLabel()->text(), "Connecting...");
    EXPECT_FALSE(panelShown(*screen));

    // Needs a newly shown screen, because the one above was set up while a session existed.
    services->setCurrentSession(nullptr);
    EXPECT_TRUE(show()->serverAddressLabel()->isHidden()) << "no session, no address to show";
}

TEST_F(LoginScreenTest, LoginSendsWhatWasTypedOnlyWhenBothFieldsHoldSomething) {
    struct Case {
        std::string user, password;
        bool sends;
    };
    // Only an empty field blocks the login. A single space counts as a user name, and " p w " must
    // arrive with its spaces, so nothing is trimmed.
    for (const auto& c : {Case{"", "secret", false}, Case{"reader", "", false}, Case{"", "", false},
                          Case{" ", "secret", true}, Case{"reader", " p w ", true}}) {
        // Names the case by the password's length and not by its text.
        SCOPED_TRACE("user '" + c.user + "', password of " + std::to_string(c.password.size()));
        // The shell is shared by all five cases, so an action left from an earlier one would spoil
        // the count.
        shell->actions.clear();
        // Presented alerts accumulate over the cases, so each case compares with the number it
        // started from: one more when refused, the same when sent.
        auto alerts = ui::AlertController::presentedAlerts().size();
        auto screen = show();
        if (!c.user.empty()) {
            // A fatal failure inside a helper only returns from that helper; the macro makes it
            // end the test as well.
            ASSERT_NO_FATAL_FAILURE(typeInto(screen->usernameField(), c.user));
        }
        if (!c.password.empty()) {
            ASSERT_NO_FATAL_FAILURE(typeInto(screen->passwordField(), c.password));
        }
        ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->loginItem()));
        if (c.sends) {
            ASSERT_EQ(shell->actions.size(), 1u);
            // Compares the whole dictionary, so an additional key would fail as surely as a wrong
            // value.
            EXPECT_EQ(shell->actions[0], (base::Dictionary{{WorkflowActionTypeKey, 8}, {"UserName", c.user}, {"Password", c.password}}));
            EXPECT_TRUE(panelShown(*screen)) << "connecting";
            EXPECT_FALSE(screen->loginItem()->isEnabled()) << "until the shell answers with another screen";
            EXPECT_EQ(ui::AlertController::presentedAlerts().size(), alerts);
        } else {
            EXPECT_TRUE(shell->actions.empty());
            auto alert = lastAlert();
            ASSERT_EQ(ui::AlertController::presentedAlerts().size(), alerts + 1);
            EXPECT_EQ(alert->alertTitle(), "Error");
            EXPECT_EQ(alert->message(), "Please specify a username and password to log in");
            ASSERT_EQ(alert->actions().size(), 1u);
            EXPECT_EQ(alert->actions()[0]->title(), "OK");
            EXPECT_FALSE(panelShown(*screen));
            EXPECT_TRUE(screen->loginItem()->isEnabled());
            // Closes the alert through its own button, so that it does not stay over the screen of
            // the next case.
            touches->tapView(alert->buttonForAction(0));
        }
        // Checked for both outcomes: the keyboard is put away whether the login was sent or
        // refused.
        EXPECT_FALSE(screen->usernameField()->isFirstResponder()) << "the keyboard went away";
        EXPECT_FALSE(screen->passwordField()->isFirstResponder());
    }
}

TEST_F(LoginScreenTest, TheReturnKeysWalkTheFormAndSignIn) {
    auto screen = show();
    // The line break stands for the return key. In the user name field it moves the focus on and
    // sends nothing.
    ASSERT_NO_FATAL_FAILURE(typeInto(screen->usernameField(), "reader\n"));
    EXPECT_TRUE(screen->passwordField()->isFirstResponder());
    // Typed without tapping the password field, so the text arrives there only because the first
    // return key moved the focus.
    touches->typeText("secret\n");
    ASSERT_EQ(shell->actions.size(), 1u);
    EXPECT_EQ(shell->actions[0][WorkflowActionTypeKey], base::Value(8));
    EXPECT_EQ(shell->actions[0]["Password"], base::Value("secret"));

    // While that login is under way the return key in the password field sends nothing more. (The panel covers
    // the field's middle; its left end can still be tapped.)
    auto field = screen->passwordField();
    ui::Rect r = inWindow(*field);
    // Eight points in from the left edge, at mid height, which is the part of the field the panel
    // leaves free.
    touches->tap({r.minX() + 8, r.midY()});
    // Without the focus the next return key would go nowhere, and the unchanged action count would
    // prove nothing.
    ASSERT_TRUE(field->isFirstResponder());
    touches->typeText("\n");
    EXPECT_EQ(shell->actions.size(), 1u);
    EXPECT_FALSE(screen->loginItem()->isEnabled());
}

TEST_F(LoginScreenTest, CancelAsksToReturnToTheServersAndADelegateWithoutActionsDismisses) {
    auto screen = show();
    ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->cancelItem()));
    // Cancel sends a dictionary holding the type alone.
    EXPECT_EQ(shell->actions, (std::vector<base::Dictionary>{{{WorkflowActionTypeKey, 11}}}));

    // From here on the shell declines actions, so the screen has to fall back on asking for its
    // own dismissal.
    shell->takesActions = false;
    shell->actions.clear();
    screen = show();
    ASSERT_NO_FATAL_FAILURE(typeInto(screen->usernameField(), "reader"));
    ASSERT_NO_FATAL_FAILURE(typeInto(screen->passwordField(), "secret"));
    ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->loginItem()));
    // Exactly one dismissal, and of this very screen. Login takes the fallback too, not just
    // Cancel.
    EXPECT_EQ(shell->dismissed, std::vector<const ui::ViewController*>{screen.get()});
    screen = show();
    ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->cancelItem()));
    // The count includes the dismissal after Login, so Cancel has added one.
    EXPECT_EQ(shell->dismissed.size(), 2u);
    EXPECT_TRUE(shell->actions.empty());
}

TEST_F(LoginScreenTest, TheAlertSetBeforeShowingAppearsOnceAndOnlyWithBothTexts) {
    struct Case {
        std::optional<std::string> title, message;
        bool shown;
    };
    // All four combinations of the two texts. One text alone is treated like none, so no
    // half-filled alert appears.
    for (const auto& c : {Case{"Error", "Login incorrect", true}, Case{"Error", std::nullopt, false},
                          Case{std::nullopt, "Login incorrect", false}, Case{std::nullopt, std::nullopt, false}}) {
        // Starts each case from zero, which lets the expected count be simply one or none.
        ui::AlertController::clearPresentedAlerts();
        auto screen = show("Reference", c.title, c.message);
        auto alerts = ui::AlertController::presentedAlerts();
        ASSERT_EQ(alerts.size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        EXPECT_EQ(alerts[0]->alertTitle(), "Error");
        EXPECT_EQ(alerts[0]->message(), "Login incorrect");
        EXPECT_EQ(screen->presentedViewController(), alerts[0]);
        // The texts are cleared once they have been used, so a later appearance has nothing left
        // to show.
        EXPECT_FALSE(screen->loginAlertTitle());
        EXPECT_FALSE(screen->loginAlertMessage());
        touches->tapView(alerts[0]->buttonForAction(0));
        // Shown again (the shell presents the same screen a second time): no second alert.
        shell->dismissCurrentAndPresentViewController(ui::ViewController::create());
        shell->dismissCurrentAndPresentViewController(screen);
        EXPECT_EQ(ui::AlertController::presentedAlerts().size(), 1u);
    }
}

TEST_F(LoginScreenTest, DevelopmentCredentialsAreFilledInOnlyWithTheirFeature) {
    for (bool feature : {false, true}) {
        // The credentials are in the configuration in both rounds and only the feature list
        // differs, so the feature alone decides whether the fields are filled.
        base::Array features;
        if (feature) features.push_back(AppFeatureAutoFillCredentials);
        // Written before the screen is created, as each round's new screen must find that round's
        // configuration.
        bundle.writeConfiguration({{"features", features}, {"username", "developer"}, {"password", "dev-secret"}});
        auto screen = show();
        EXPECT_EQ(screen->usernameField()->text(), feature ? "developer" : "");
        EXPECT_EQ(screen->passwordField()->text(), feature ? "dev-secret" : "");
    }
}

TEST_F(LoginScreenTest, ThePasswordGoesWithTheScreenAndIsNeverLogged) {
    // Capturing starts before the screen exists, so the lines searched at the end cover typing,
    // login and removal.
    orvixtest::LogCapture log;
    auto screen = show();
    ASSERT_NO_FATAL_FAILURE(typeInto(screen->usernameField(), "reader"));
    ASSERT_NO_FATAL_FAILURE(typeInto(screen->passwordField(), "s3cret-Pa55"));
    ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->loginItem()));
    ASSERT_EQ(shell->actions.size(), 1u);
    // The test keeps its own reference, because the screen releases the panel and its parent could
    // not be checked afterwards.
    auto panel = screen->progressSpinner();
    ASSERT_TRUE(panel);

    // The answer: the shell shows another screen in its place.
    shell->dismissCurrentAndPresentViewController(ui::ViewController::create());
    // The test still holds the screen, so the field must have been emptied on leaving and not
    // merely destroyed. The user name is kept.
    EXPECT_TRUE(screen->passwordField()->text().empty()) << "no password kept by a screen that is gone";
    EXPECT_EQ(screen->usernameField()->text(), "reader");
    EXPECT_FALSE(screen->progressSpinner()) << "the panel is released";
    EXPECT_EQ(panel->parentViewController(), nullptr);
    // Searches for the password as a substring, so it would also be found inside a longer line
    // such as a printed action.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("s3cret-Pa55"), std::string::npos) << line;
}

TEST_F(LoginScreenTest, OnATabletTheFormIsOfAFixedSizeAndDoesNotScroll) {
    // The device kind is set before the view loads, since the size and scrolling are checked
    // straight after loading. The shell is not involved.
    ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    auto screen = TovLoginViewController::create("Reference");
    screen->loadViewIfNeeded();
    EXPECT_EQ(screen->preferredContentSize(), (ui::Size{375, 500}));
    EXPECT_FALSE(screen->scrollView()->isScrollEnabled());
}

// What the keyboard offers for each field of the login screen and the server form: a user name, a password and an
// address are never capitalised or autocorrected, and the return key says where it leads.
TEST_F(LoginScreenTest, EachFieldOfTheFormsTypesAsItsContentNeeds) {
    auto login = TovLoginViewController::create("Reference");
    // The fields are read right after this, without showing either screen, so loading the view has
    // to be enough to create and configure them.
    login->loadViewIfNeeded();
    auto form = OrvixServerEditViewController::create();
    form->loadViewIfNeeded();
    using Caps = ui::TextAutocapitalizationType;
    // One row for each field with the expected keyboard traits; the name in it only labels a
    // failure.
    struct Case {
        std::shared_ptr<ui::TextField> field;
        const char* what;
        Caps capitalization;
        bool autocorrects;
        ui::KeyboardType keyboard;
        ui::ReturnKeyType returnKey;
        bool secure;
    };
    // The server name is the one field with capitalised words and autocorrection. Next leads on to
    // another field, while Go and Done stand on the last field of each form.
    const Case cases[] = {
        {login->usernameField(), "user name", Caps::None, false, ui::KeyboardType::Default, ui::ReturnKeyType::Next, false},
        {login->passwordField(), "password", Caps::None, false, ui::KeyboardType::Default, ui::ReturnKeyType::Go, true},
        {form->serverNameTextfield(), "server name", Caps::Words, true, ui::KeyboardType::Default, ui::ReturnKeyType::Next, false},
        {form->addressTextfield(), "address", Caps::None, false, ui::KeyboardType::URL, ui::ReturnKeyType::Done, false},
    };
    for (const auto& c : cases) {
        // Stops at a missing field, as the checks below dereference it.
        ASSERT_TRUE(c.field) << c.what;
        EXPECT_EQ(c.field->autocapitalizationType(), c.capitalization) << c.what;
        EXPECT_EQ(c.field->autocorrects(), c.autocorrects) << c.what;
        EXPECT_EQ(c.field->keyboardType(), c.keyboard) << c.what;
        EXPECT_EQ(c.field->returnKeyType(), c.returnKey) << c.what;
        EXPECT_EQ(c.field->isSecureTextEntry(), c.secure) << c.what;
        // Expected of every field alike, so it has no column in the table.
        EXPECT_EQ(c.field->borderStyle(), ui::TextBorderStyle::RoundedRect) << c.what;
    }
}

}  // namespace
