// From a clean documents directory to a signed-in session against the reference server, the way a user gets
// there: add the server on the edit screen (after two mistakes in its address), make it the default, put it first
// and delete the other one, pick it, and sign in on the login screen, once with a wrong password and then with the
// right one. A stand-in plays the app controller for the actions the screens send it (2 connect, 8 sign in, 11
// back to the servers) and for its observation of the session controller, as the shell will.
#include <gtest/gtest.h>

#include "Operations/OperationTestSupport.h"
#include "ScreenTestSupport.h"
#include "Orvix/ServerScreens/OrvixServerEditViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionWorkflowController.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/Servers/OrvixVersionCompatibility.h"
#include "Orvix/SessionControl/SessionController.h"
#include "platform/net/CookieStore.h"
#include "support/LogCapture.h"
#include "support/ReferenceServer.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"

using namespace orvix;

namespace {

using namespace screentest;
using Status = SessionAuthenticationStatus;

// What the app controller does with the screens' actions and the session controller's statuses.
class AppControllerStandIn : public base::Object {
public:
    static std::shared_ptr<AppControllerStandIn> create(std::shared_ptr<ScreenShell> shell,
                                                        OrvixServerSelectionWorkflowController::Ref workflow,
                                                        orvixtest::RecordingAppServices& services) {
        // The constructor is private, so std::make_shared cannot reach it. The object must still
        // be owned by a shared_ptr, because connect() calls shared_from_this().
        std::shared_ptr<AppControllerStandIn> standIn(new AppControllerStandIn(services));
        standIn->shell = std::move(shell);
        standIn->workflow = std::move(workflow);
        standIn->shell->onAction = [raw = standIn.get()](const base::Dictionary& action) { raw->performAction(action); };
        return standIn;
    }
    // A test that never picked a server has no controller to end. Otherwise the logout flag is
    // cleared before the session is ended, since the ending is what the flag governs.
    ~AppControllerStandIn() override {
        if (controller) {
            controller->session()->setLogoutWhenSessionEnds(false);
            controller->endSessionOpenReturnURL(false);
        }
    }

    void performAction(const base::Dictionary& action) {
        // Cases 8 and 11 use the controller without a null check. They rely on case 2 having run
        // first, which holds because a login screen is only created in statusChanged(), after
        // connect() has set the controller.
        switch (action[WorkflowActionTypeKey].integerValue(-1)) {
            case 2: connect(action[ServerEntryActionKey].objectAs<ServerEntry>()); break;
            case 8:
                controller->authenticateSessionWithUserName(action[LoginUserNameKey].textValue(),
                                                            action[LoginPasswordKey].textValue());
                break;
            case 11:
                // Ending the session yields the status none, for which statusChanged() shows no
                // screen, so the server list has to be brought back explicitly.
                controller->endSession();
                workflow->showServerSelection();
                break;
            default: break;
        }
    }

    std::shared_ptr<ScreenShell> shell;
    OrvixServerSelectionWorkflowController::Ref workflow;
    // Null until the first connect(), which sets a new controller for each server picked.
    SessionController::Ref controller;
    // Every status reported, oldest first and never cleared, so a test can compare the whole
    // course of a sign-in.
    std::vector<Status> statuses;
    // Keeps login screens alive after they are dismissed, so that a test can still look at their
    // password fields.
    std::vector<std::shared_ptr<TovLoginViewController>> loginScreens;

private:
    explicit AppControllerStandIn(orvixtest::RecordingAppServices& services) : _services(services) {}

    void connect(const ServerEntry::Ref& entry) {
        auto url = net::URL::parse((entry->isSecureConnection() ? "https://" : "http://") + *entry->serverAddress());
        ASSERT_TRUE(url);
        controller = SessionController::create(*url, false);
        controller->session()->server()->setName(entry->serverName());
        _services.setCurrentSession(controller->session());
        // Observing starts before the session does, so the early statuses are recorded too; the
        // first test expects none and pending ahead of required.
        controller->addObserver(shared_from_this(), SessionControllerAuthenticationStatusKey,
                                [this](base::Object&, const std::string&) { statusChanged(); });
        controller->startSession();
    }
    void statusChanged() {
        Status status = controller->authenticationStatus();
        // Recorded before reacting, and none and pending are only recorded. The screen change
        // follows in the same call, so a test that has waited for a status can then look for the
        // screen it brings.
        statuses.push_back(status);
        if (status == Status::required) {
            // With a challenge count of 1 the user has not failed yet, so the screen carries at
            // most a compatibility warning. From 2 on, a renewed request is treated as a failed
            // sign-in.
            if (controller->session()->authenticationChallenges() < 2) {
                const auto& warning = controller->backwardsCompatibilityWarning();
                // The text is wrapped in std::optional because a plain string and std::nullopt
                // have no common type for the conditional operator.
                showLogin(warning ? std::optional(OrvixVersionCompatibility::titleForError(*warning)) : std::nullopt,
                          warning ? std::optional(warning->localizedDescription) : std::nullopt);
            } else {
                showLogin("Error", "Login incorrect");
            }
        } else if (status == Status::rejected) {
            showLogin("Error", "Login incorrect");
        } else if (status == Status::accepted) {
            // The study browser comes next; here the login screen just goes.
            shell->dismissCurrentAndPresentViewController(ui::ViewController::create());
        }
    }
    void showLogin(std::optional<std::string> title, std::optional<std::string> message) {
        auto screen = TovLoginViewController::create(controller->session()->server()->name().value_or(""));
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        screen->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
        screen->setDelegate(std::static_pointer_cast<TovPresentedViewControllerDelegate>(shell));
        // Both values go in before the screen is presented. When both are nullopt, no alert is
        // expected, which the first test checks by counting alerts.
        screen->setLoginAlertTitle(std::move(title));
        screen->setLoginAlertMessage(std::move(message));
        loginScreens.push_back(screen);
        shell->dismissCurrentAndPresentViewController(screen);
    }

    orvixtest::RecordingAppServices& _services;
};

class SignInEndToEndTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The cookie store is shared by the whole process. A session cookie left by another test
        // could let the sign-in pass without the request for credentials that these tests wait
        // for.
        net::CookieStore::shared()->removeAllCookies();
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        base::UserDefaults::standardUserDefaults()->setBool(true, "logging_preference");
        server = std::make_unique<zentile::test::ReferenceServer>();
        workflow = OrvixServerSelectionWorkflowController::create();
        workflow->setDelegate(shell);
        app = AppControllerStandIn::create(shell, workflow, *services);
    }
    void TearDown() override {
        app.reset();
        server.reset();
        net::CookieStore::shared()->removeAllCookies();
        ScreenTest::TearDown();
    }
    std::shared_ptr<OrvixServerSelectionViewController> selection() const {
        return shell->presented<OrvixServerSelectionViewController>();
    }
    std::shared_ptr<OrvixServerEditViewController> editor() const {
        return shell->presented<OrvixServerEditViewController>();
    }
    // Like the two lookups above, this asks the shell afresh each time and gives null when another
    // kind of screen is up, so a result should not be reused across a screen change.
    std::shared_ptr<TovLoginViewController> login() const { return shell->presented<TovLoginViewController>(); }
    // Adds a server on the form the "+" opens; answers the messages of the alerts on the way.
    std::vector<std::string> addServer(const std::string& name, const std::vector<std::string>& addresses) {
        std::vector<std::string> messages;
        tapItem(selection()->topNavigationBar(), selection()->addServerItem());
        // ASSERT macros need a function returning void, so this one checks for fatal failures by
        // hand and returns what it has.
        if (HasFatalFailure()) return messages;
        auto form = editor();
        EXPECT_TRUE(form);
        if (!form) return messages;
        typeInto(form->serverNameTextfield(), name);
        if (HasFatalFailure()) return messages;
        for (const auto& address : addresses) {
            typeInto(form->addressTextfield(), address, true);
            if (HasFatalFailure()) return messages;
            // The list of alerts keeps those already dismissed, so only a growing count shows that
            // this attempt was refused.
            auto before = ui::AlertController::presentedAlerts().size();
            tapItem(form->topNavigationBar(), form->doneItem());
            if (HasFatalFailure()) return messages;
            // No new alert means the form took the address, and any further addresses are left
            // unused. Three addresses with two messages therefore mean that the third was
            // accepted; as many messages as addresses mean that none was.
            if (ui::AlertController::presentedAlerts().size() == before) break;
            messages.push_back(lastAlert()->message().value_or(""));
            touches->tapView(lastAlert()->buttonForAction(0));
        }
        return messages;
    }
    // How many alerts with that message were presented.
    static long alertsSaying(const std::string& message) {
        long n = 0;
        // Each comparison adds 0 or 1, and dismissed alerts count too.
        for (const auto& alert : ui::AlertController::presentedAlerts()) n += alert->message() == message;
        return n;
    }
    bool waitForStatus(Status status) {
        // Looks only at the latest status, so it returns at once if that one already matches, and
        // it does not notice a status that was replaced between two checks.
        return orvixtest::pumpUntil([&] { return !app->statuses.empty() && app->statuses.back() == status; });
    }
    // Only sends the credentials; the caller waits for the outcome. A failed ASSERT leaves just
    // this function, hence the ASSERT_NO_FATAL_FAILURE around its calls.
    void signIn(const std::string& password) {
        auto screen = login();
        ASSERT_TRUE(screen);
        ASSERT_NO_FATAL_FAILURE(typeInto(screen->usernameField(), server->user(), true));
        ASSERT_NO_FATAL_FAILURE(typeInto(screen->passwordField(), password));
        ASSERT_NO_FATAL_FAILURE(tapItem(screen->topNavigationBar(), screen->loginItem()));
    }

    orvixtest::LogCapture log;
    std::unique_ptr<zentile::test::ReferenceServer> server;
    OrvixServerSelectionWorkflowController::Ref workflow;
    std::shared_ptr<AppControllerStandIn> app;
};

TEST_F(SignInEndToEndTest, FromACleanStartTheUserAddsTheReferenceServerPicksItAndSignsIn) {
    // Any saved server would change the rows below and could keep the first added one from
    // becoming the default.
    ASSERT_TRUE(documents.fileNames().empty());
    const std::string address = "127.0.0.1:" + std::to_string(server->port());
    workflow->showServerSelection();
    ASSERT_TRUE(selection());

    // Two servers: a stale one first (so the default), then the reference server after two mistakes.
    EXPECT_TRUE(addServer("Old archive", {"old-archive.example.org"}).empty());
    auto messages = addServer("Reference", {"http://" + address, "127.0.0.1:0", address});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0],
              "The Address field should not specify the protocol. The Secure Connection setting determines the protocol.");
    // rfind with position 0 can match only at the start, so this is a prefix check that leaves the
    // rest of the message open.
    EXPECT_EQ(messages[1].rfind("The specified port in the Address field is invalid.", 0), 0u) << messages[1];
    auto table = selection()->tableView();
    // The asterisk marks the default server.
    EXPECT_EQ(shownRows(*table, 0), (std::vector<std::string>{"Old archive*", "Reference"}));

    // The reference server becomes the default, moves to the top, and the old one goes.
    touches->tapView(selection()->defaultServerButton());
    // After the default button, a tap on a row moves the default instead of connecting, as the
    // same kind of tap does further down.
    tapRow(*table, {0, 1});
    EXPECT_EQ(shownRows(*table, 0), (std::vector<std::string>{"Old archive", "Reference*"}));
    ASSERT_NO_FATAL_FAILURE(tapItem(selection()->topNavigationBar(), selection()->editServerListItem()));
    // Editing has just been switched on, so the cells are laid out before the drag aims at a
    // reorder control.
    window->layoutIfNeeded();
    touches->dragView(table->cellForRowAtIndexPath({0, 1})->reorderControl(), {0, -120}, 8);
    EXPECT_EQ(shownRows(*table, 0), (std::vector<std::string>{"Reference*", "Old archive"}));
    // Fetched after the move, because row 1 held the reference server until then.
    auto old = table->cellForRowAtIndexPath({0, 1});
    touches->tapView(old->deleteControl());
    touches->tapView(old->deleteConfirmationButton());
    // The same button ends editing, so that the next tap on the row picks the server.
    ASSERT_NO_FATAL_FAILURE(tapItem(selection()->topNavigationBar(), selection()->editServerListItem()));
    EXPECT_EQ(shownRows(*table, 0), std::vector<std::string>{"Reference*"});
    EXPECT_EQ(namesOnFile(), std::vector<std::string>{"Reference*"}) << "what the next launch connects to";

    // Picked: the server wants credentials, and the login screen names it and shows where the password goes.
    tapRow(*table, {0, 0});
    ASSERT_TRUE(waitForStatus(Status::required));
    auto first = login();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->topNavigationBar()->topItem()->title(), "Reference");
    EXPECT_EQ(first->serverAddressLabel()->text(), "http://" + address);
    // The two counted here are the address mistakes from the edit screen.
    EXPECT_EQ(ui::AlertController::presentedAlerts().size(), 2u) << "no alert on the first request for credentials";

    // A wrong password: rejected, and a new login screen says so, once.
    const std::string wrong = "not-the-" + server->password();
    ASSERT_NO_FATAL_FAILURE(signIn(wrong));
    ASSERT_TRUE(waitForStatus(Status::rejected));
    auto second = login();
    ASSERT_TRUE(second);
    // Holding on to the first screen also guarantees that the second cannot be given the same
    // memory address.
    EXPECT_NE(second, first);
    EXPECT_EQ(alertsSaying("Login incorrect"), 1);
    EXPECT_EQ(lastAlert()->alertTitle(), "Error");
    EXPECT_TRUE(first->passwordField()->text().empty()) << "the rejected password is not kept";
    touches->tapView(lastAlert()->buttonForAction(0));

    // The right one: accepted.
    ASSERT_NO_FATAL_FAILURE(signIn(server->password()));
    ASSERT_TRUE(waitForStatus(Status::accepted));
    // The exact list also shows that required came only once, so the error screen came from the
    // rejected status and not from a second challenge.
    EXPECT_EQ(app->statuses, (std::vector<Status>{Status::none, Status::pending, Status::required, Status::rejected,
                                                   Status::accepted}));
    EXPECT_EQ(alertsSaying("Login incorrect"), 1) << "shown once";
    EXPECT_TRUE(app->controller->session()->authenticated());
    EXPECT_EQ(login(), nullptr) << "the login screen went";
    // Covers both screens: the one for the first request and the one after the rejection.
    for (const auto& screen : app->loginScreens) EXPECT_TRUE(screen->passwordField()->text().empty());
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(server->password()), std::string::npos) << line;
        // The wrong password contains the right one, so a line that leaks it fails both checks.
        EXPECT_EQ(line.find(wrong), std::string::npos) << line;
    }
}

TEST_F(SignInEndToEndTest, CancelOnTheLoginScreenEndsTheSessionAndReturnsToTheServers) {
    // Saved directly, without the edit screen, and before the list is shown. As the only entry it
    // is also the default, hence the asterisk at the end.
    ServerEntryList::create()->addServerEntry(entry("Reference", "127.0.0.1:" + std::to_string(server->port())));
    workflow->showServerSelection();
    tapRow(*selection()->tableView(), {0, 0});
    ASSERT_TRUE(waitForStatus(Status::required));
    ASSERT_TRUE(login());
    // The tap sends action 11, which ends the session and shows the servers, and the checks below
    // follow without a wait.
    ASSERT_NO_FATAL_FAILURE(tapItem(login()->topNavigationBar(), login()->cancelItem()));
    ASSERT_TRUE(selection());
    // The latest status was required before the tap, so this none is a new one and not the one
    // from the start.
    EXPECT_EQ(app->statuses.back(), Status::none) << "the session ended";
    EXPECT_EQ(shownRows(*selection()->tableView(), 0), std::vector<std::string>{"Reference*"});
}

}  // namespace
