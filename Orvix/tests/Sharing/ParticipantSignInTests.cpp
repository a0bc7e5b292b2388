// The participant's sign-in screen: its texts, the checks of name and address (by button and by return key), the
// sign-in that closes the screen before it hands on WorkflowActionJoinCollaboration, and the Cancel that hands on
// WorkflowActionCancelCollaborationLogin and stays.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Orvix/Appearance/TovAppearance.h"
#include "Sharing/CollaborationTestSupport.h"
#include "Orvix/Sharing/OrvixCollaborationLoginViewController.h"
#include "support/WindowScreenshot.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::collaboration {
namespace {

// Presents the sign-in screen over an empty root controller for each test. No session or server is
// needed, because the screen's whole result is what it tells its delegate.
class ParticipantSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::Bundle::setPreferredLocalizations({});
        // The bundle is set before the style is applied and the screen is made, so both can find
        // their texts and pictures in it.
        base::Bundle::setMainBundlePath(ScopedAppBundle::shippedResources());
        TovAppearance::applyBrandStyle();
        window = ScopedUiState::keyWindow();
        root = ui::ViewController::create();
        window->setRootViewController(root);
        screen = OrvixCollaborationLoginViewController::create();
        // The delegate is in place before the screen appears, so no report from it can be missed.
        screen->setDelegate(delegate);
        root->presentViewController(screen, false);
        drainMainLoop();
    }
    void TearDown() override {
        // Some tests end with the screen already closed, so there may be nothing left to dismiss.
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        base::Bundle::setMainBundlePath("");
    }
    // The alert is presented by the sign-in screen, not by the root. The result is null when
    // nothing is presented there or when it is not an alert.
    std::shared_ptr<ui::AlertController> alert() const {
        return std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
    }

    ScopedUiState ui;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<OrvixCollaborationLoginViewController> screen;
    std::shared_ptr<RecordingPresentedDelegate> delegate = std::make_shared<RecordingPresentedDelegate>();
};

TEST_F(ParticipantSignInTest, TheScreenNamesItsFieldsAndWarnsThatItIsNotForDiagnosis) {
    auto item = screen->topNavigationBar()->topItem();
    EXPECT_EQ(item->title(), "Sign In");
    EXPECT_EQ(screen->signInItem()->title(), "Sign In");
    EXPECT_EQ(screen->cancelItem()->title(), "Cancel");
    EXPECT_EQ(screen->usernameLabel()->text(), "Name");
    EXPECT_EQ(screen->emailLabel()->text(), "Email");
    EXPECT_EQ(screen->warningLabel()->text(), "Participant view not for diagnostic use.");
    EXPECT_TRUE(screen->topLogo()->image());
    EXPECT_TRUE(screen->bottomLogo()->image());
    // The name field has the focus as soon as the screen is shown, without a tap. This relies on
    // SetUp having presented the screen and run the main loop.
    EXPECT_TRUE(screen->usernameField()->isFirstResponder());
    window->layoutIfNeeded();
    writeWindowScreenshot(*window, "collaboration-sign-in");
}

TEST_F(ParticipantSignInTest, TheNameIsTypedAsANameAndTheAddressAsAnAddress) {
    auto name = screen->usernameField();
    EXPECT_EQ(name->autocapitalizationType(), ui::TextAutocapitalizationType::Sentences) << "the keyboard's default";
    EXPECT_FALSE(name->autocorrects());
    // The return keys match what they do in the checks below: Next moves on to the address, and Go
    // tries to sign in.
    EXPECT_EQ(name->returnKeyType(), ui::ReturnKeyType::Next);
    auto email = screen->emailField();
    EXPECT_EQ(email->autocapitalizationType(), ui::TextAutocapitalizationType::None);
    EXPECT_FALSE(email->autocorrects());
    EXPECT_EQ(email->keyboardType(), ui::KeyboardType::EmailAddress);
    EXPECT_EQ(email->returnKeyType(), ui::ReturnKeyType::Go);
}

TEST_F(ParticipantSignInTest, ChecksAndReturnKeys) {
    enum class Press { SignIn, ReturnInName, ReturnInEmail };
    struct Case {
        const char* name;
        const char* email;
        Press press;
        std::optional<std::string> alert;  // the message shown, if any
        bool signsIn;
    };
    const std::string missing = "Please specify a name and email address to sign in.";
    const Case cases[] = {
        {"", "", Press::SignIn, missing, false},
        {"Ann", "", Press::SignIn, missing, false},
        {"", "ann@example.org", Press::ReturnInEmail, missing, false},
        {"Ann", "ann@example", Press::SignIn, "Email address is invalid.", false},
        {"Ann", "ann@example.o", Press::ReturnInEmail, "Email address is invalid.", false},
        {"Ann", "ann@example", Press::ReturnInName, std::nullopt, false},  // on to the address, nothing checked
        {"Ann", "ANN@Example.ORG", Press::SignIn, std::nullopt, true},
        {"Ann Lee", "ann.lee@mail.example.org", Press::ReturnInEmail, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.email);
        // One screen serves all rows. A row that signs in closes it, so the row after that has to
        // present it again; after the other rows it is still up.
        if (!screen->presentingViewController()) root->presentViewController(screen, false);
        // The delegate is shared by the rows too. Without clearing, the second sign-in would find
        // two actions where one is expected.
        delegate->actions.clear();
        screen->usernameField()->setText(c.name);
        screen->emailField()->setText(c.email);
        switch (c.press) {
            case Press::SignIn: screen->signInItem()->performAction(); break;
            case Press::ReturnInName: EXPECT_TRUE(screen->textFieldShouldReturn(*screen->usernameField())); break;
            case Press::ReturnInEmail: EXPECT_TRUE(screen->textFieldShouldReturn(*screen->emailField())); break;
        }
        drainMainLoop();
        if (c.alert) {
            ASSERT_TRUE(alert());
            EXPECT_EQ(alert()->alertTitle(), "Error");
            EXPECT_EQ(alert()->message(), c.alert);
            EXPECT_FALSE(alert()->presentedViewController()) << "one alert only";
            // The screen dismisses what it presents, so this closes the alert and leaves the
            // screen itself up for the next row.
            screen->dismissViewControllerAnimated(false);
        } else {
            EXPECT_FALSE(alert());
        }
        if (c.press == Press::ReturnInName) {
            // The focus has moved to the address field, which is the one visible effect of Return
            // in the name field.
            EXPECT_TRUE(screen->emailField()->isFirstResponder());
        }
        if (c.signsIn) {
            EXPECT_FALSE(screen->presentingViewController()) << "the screen is gone first";
            ASSERT_EQ(delegate->actions.size(), 1u);
            EXPECT_EQ(delegate->actions[0],
                      (base::Dictionary{{"WorkflowActionType", 9}, {"UserName", c.name}, {"Email", c.email}}));
        } else {
            EXPECT_TRUE(delegate->actions.empty());
            // A refused sign-in leaves the screen open, so the entries can be corrected.
            EXPECT_TRUE(screen->presentingViewController());
        }
    }
}

TEST_F(ParticipantSignInTest, CancelHandsOnActionTwelveAndLeavesTheScreen) {
    screen->cancelItem()->performAction();
    drainMainLoop();
    ASSERT_EQ(delegate->actions.size(), 1u);
    // The action carries its type and nothing else, with no name or address. The delegate is not
    // asked to dismiss, so closing the screen is left to whoever receives the action.
    EXPECT_EQ(delegate->actions[0], (base::Dictionary{{"WorkflowActionType", 12}}));
    EXPECT_EQ(delegate->dismissals, 0);
    EXPECT_TRUE(screen->presentingViewController());
}

// With a delegate that takes no actions, signing in and cancelling come to the same thing: one
// request each to close the screen, and nothing handed on.
TEST_F(ParticipantSignInTest, ADelegateThatTakesNoActionsOnlyClosesTheScreen) {
    struct Closing : RecordingPresentedDelegate {
        // Everything else is inherited, so dismissals are still counted and carried out.
        bool respondsToPerformAction() const override { return false; }
    };
    auto closing = std::make_shared<Closing>();
    screen->setDelegate(closing);
    screen->usernameField()->setText("Ann");
    screen->emailField()->setText("ann@example.org");
    screen->signInItem()->performAction();
    // Checked without running the main loop, so the request to close must come during the button's
    // action itself.
    EXPECT_EQ(closing->dismissals, 1);
    // The sign-in has closed the screen, so it is presented again before Cancel is tried. The
    // count is not reset, hence 2 below.
    root->presentViewController(screen, false);
    screen->cancelItem()->performAction();
    EXPECT_EQ(closing->dismissals, 2);
    EXPECT_TRUE(closing->actions.empty());
}

}  // namespace
}  // namespace orvixtest::collaboration
