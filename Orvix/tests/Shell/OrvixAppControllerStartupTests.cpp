// The program's start-up as a person meets it, with the real delegate and app controller against the reference
// server: where it starts, signing in with taps and typing (wrong, then right), Cancel, the alerts of the
// application delegate on the screen on top, the end-of-session alert asked for from another thread, and the
// actions it does not take.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <filesystem>
#include <thread>

#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Configuration/SettingsBundleDefaults.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/Configuration/AppConfiguration.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/Servers/OrvixServerListUpgrader.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/Shell/VarnelAppDelegate.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "Orvix/Shell/NavigationAutorotation.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/CookieStore.h"
#include "platform/net/URL.h"
#include "support/LogCapture.h"
#include "support/ReferenceServer.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"
#include "support/WindowScreenshot.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Image.h"
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using Status = SessionAuthenticationStatus;
// Upper bound, in seconds, for a wait on the main run loop. A wait ends as soon as its condition
// holds, so the large value costs time only when a test is about to fail.
constexpr double kPatience = 30;

// The members are declared in the order they depend on each other: the bundle, the documents
// directory, the UI state, the log and the server come before the running application, so they are
// built first and destroyed after it. A new member that the application uses belongs above
// `running`.
class StartupAppTest : public ::testing::Test {
protected:
    // The resources and the configuration have to be in the bundle before start() brings the
    // application up, because a value written later could miss the moment it is read.
    void SetUp() override {
        orvixtest::copyShippedResources(bundle);
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        running.start();
    }
    // Stops the application while the members are still alive; their destructors run only after
    // TearDown.
    void TearDown() override { running.stop(); }

    // Puts an entry that points at the reference server's own port into the stored server list.
    // The tests call it before launch(), since the launch decides from that list whether there is
    // a default server to go on to.
    void addServer(const std::string& name) {
        auto entry = ServerEntry::create();
        entry->setServerName(name);
        entry->setServerAddress("127.0.0.1:" + std::to_string(server.port()));
        ServerEntryList::create()->addServerEntry(entry);
    }
    // The preference is stored before the delegate is called, because the launch reads it to
    // choose between waiting at the selection and starting a session. A failed ASSERT here returns
    // only from this helper, so a caller that must stop as well wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void launch(bool promptForServer, const base::Dictionary& options = {}) {
        base::UserDefaults::standardUserDefaults()->setBool(promptForServer, UserDefaultPromptForServer);
        ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(*application, options));
        ASSERT_TRUE(delegate->window());
        // The simulator is tied to the window of this launch, so it can be made only once the
        // delegate has one. Until then `touches` is null and the tapping helpers cannot be used.
        touches = std::make_unique<ui::TouchSimulator>(delegate->window());
        // The root screen presents the main navigation controller, and then the start-up screen.
        ASSERT_TRUE(base::RunLoop::main().runUntil(
            [&] { return presented<ui::ViewController>() != nullptr; }, kPatience));
    }
    // The screen on top, alerts included.
    template <class Screen = ui::ViewController>
    std::shared_ptr<Screen> top() const {
        // Layout runs first so that a caller can use frames and cells of the returned screen
        // straight away. The cast gives null when another kind of screen is on top, so the result
        // also serves as a test: asking for the server selection while an alert covers it gives
        // null.
        delegate->window()->layoutIfNeeded();
        return std::dynamic_pointer_cast<Screen>(delegate->orvixAppController()->topViewController());
    }
    // The screen the start-up presents (an alert may be over it).
    template <class Screen>
    std::shared_ptr<Screen> presented() const {
        // Unlike top(), this looks exactly one level above the main navigation controller, so a
        // login screen is still found while an alert lies over it.
        delegate->window()->layoutIfNeeded();
        return std::dynamic_pointer_cast<Screen>(
            delegate->orvixAppController()->orvixMainNavigationController()->presentedViewController());
    }
    // The wait's own result is dropped and the screen is looked up again, so a wait that runs out
    // shows as null. Callers have to check the pointer before using it.
    template <class Screen>
    std::shared_ptr<Screen> waitFor() {
        base::RunLoop::main().runUntil([&] { return presented<Screen>() != nullptr; }, kPatience);
        return presented<Screen>();
    }
    // Without a session controller the answer is `none` rather than a null dereference, which lets
    // waitForStatus poll before a session exists and after it has ended.
    Status status() const {
        const auto& controller = delegate->orvixAppController()->sessionController();
        return controller ? controller->authenticationStatus() : Status::none;
    }
    // Returns false when the status has not been reached in time. It compares for equality, so a
    // status that is passed through and left between two checks would be missed.
    bool waitForStatus(Status wanted) {
        return base::RunLoop::main().runUntil([&] { return status() == wanted; }, kPatience);
    }
    // A bar item is not a view and cannot be tapped itself, so the button the bar made for it is
    // looked up, after a layout that brings the bar up to date with its items.
    void tapItem(const std::shared_ptr<ui::NavigationBar>& bar, const std::shared_ptr<ui::BarButtonItem>& item) {
        ASSERT_TRUE(bar && item);
        delegate->window()->layoutIfNeeded();
        auto button = bar->buttonForItem(item.get());
        ASSERT_TRUE(button);
        touches->tapView(button);
    }
    // Needs the selection to be the screen on top: with an alert over it top() gives null and the
    // helper fails. Tests that pick twice therefore answer the alert first.
    void pickFirstServer() {
        auto selection = top<OrvixServerSelectionViewController>();
        ASSERT_TRUE(selection);
        auto table = selection->tableView();
        // The row's rectangle is in the table's coordinates while the simulator taps in the
        // window's, hence the conversion of its centre.
        touches->tap(table->convertPointToView(table->rectForRowAtIndexPath({0, 0}).center(), delegate->window().get()));
    }
    // Types as a person would: a tap gives the field the focus, the old text is deleted one
    // character at a time, then the new text goes in. A field holding "abc" gets three deletions
    // first. Without the focus check the keys could go to another field unnoticed.
    void typeInto(const std::shared_ptr<ui::TextField>& field, const std::string& text) {
        ASSERT_TRUE(field);
        delegate->window()->layoutIfNeeded();
        touches->tapView(field);
        ASSERT_TRUE(field->isFirstResponder());
        touches->deleteBackward(static_cast<int>(field->text().size()));
        touches->typeText(text);
    }
    // Signed in at the default server with performAction, as the login screen does.
    void signIn() {
        // With a server in the list and no prompt, the launch starts the session by itself, so no
        // row has to be picked.
        addServer("Reference");
        launch(false);
        ASSERT_TRUE(waitFor<TovLoginViewController>());
        // Action 8 carries the credentials to the session that is waiting for them. Waiting for
        // the login screen first matters, because without a session the same action changes
        // nothing.
        delegate->performAction({{WorkflowActionTypeKey, 8}, {"UserName", server.user()}, {"Password", server.password()}});
        ASSERT_TRUE(waitForStatus(Status::accepted));
        // The session's set-up from the server's configuration follows.
        ASSERT_TRUE(base::RunLoop::main().runUntil(
            [&] { return log.contains("INFO Load Studybrowser did finish: setting idleTimeout to server value"); },
            kPatience));
    }
    // Signed in. The imaging session connects once a series is opened; one that runs already has its
    // response-stream watchdog turned off for a test that moves the virtual clock by minutes at a time: no
    // keep-alive part of the server's comes in virtual time, so the stream would count as lost.
    void signInUnderTheVirtualClock() {
        // signIn() reports its failures by returning early, so without this wrapper the code below
        // would run on a half-finished sign-in.
        ASSERT_NO_FATAL_FAILURE(signIn());
        // The imaging controller may be missing or not yet connected at this point; the time-out
        // is touched only when a connection exists to carry it.
        const auto& imaging = delegate->orvixAppController()->imagingServiceController();
        if (imaging && imaging->ztClientIsConnected()) imaging->framework()->client()->setResponseChannelTimeout(0);
    }
    // How many cookie sessions the server holds signed in.
    int signedInAtServer() const {
        // Reads the count from the server's control answer, so it shows what the server believes
        // and not what the client does. When the attribute is not found the result is -1, which
        // keeps a bad answer from passing for "nobody signed in".
        auto answer = server.control("GET", "/_control/application");
        std::smatch m;
        return std::regex_search(answer.body, m, std::regex("signedIn=\"(\\d+)\"")) ? std::stoi(m[1]) : -1;
    }
    // Moves the virtual clock and then lets the main loop run: the first call handles what has
    // come due, and the two further passes handle work which that in turn put off to a later pass.
    // The clock must have been installed by the test, as the pointer is null otherwise.
    void advance(double seconds) {
        clock->advance(seconds);
        base::RunLoop::main().runUntil([] { return false; }, 0);
        base::RunLoop::main().runOnce();
        base::RunLoop::main().runOnce();
    }
    std::shared_ptr<ui::Image> screenshot(const std::string& name) {
        return orvixtest::writeWindowScreenshot(*delegate->window(), name);
    }
    // The newest entry in the list of presented alerts, or null when the list is empty. It tells
    // that an alert was presented, not that it is what the person sees now;
    // top<ui::AlertController>() checks that. Being static, it can be used in lambdas that capture
    // nothing.
    static std::shared_ptr<ui::AlertController> lastAlert() {
        auto alerts = ui::AlertController::presentedAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }

    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedDocumentsDirectory documents;
    orvixtest::ScopedUiState state;
    orvixtest::LogCapture log;
    zentile::test::ReferenceServer server;
    // Null unless a test installs the virtual clock. Tests that do so install it before the
    // launch, so that the timers started there already follow it.
    std::shared_ptr<base::VirtualClock> clock;
    orvixtest::RunningApplication running;
    // This and `delegate` are references into `running`, not copies. They show what start() put
    // there, and assigning to `delegate` in a test replaces the delegate that `running` holds.
    OrvixApplication::Ref& application = running.application;
    VarnelAppDelegate::Ref& delegate = running.delegate;
    std::unique_ptr<ui::TouchSimulator> touches;
};

// Where the start-up goes: the server selection first, and on to the default server's login unless the user asked
// to be prompted for a server.
struct StartCase {
    // The stored preference to be asked for a server, as passed to launch().
    bool promptForServer;
    bool withServer;
    // Whether the launch itself begins a session. Among the cases below this holds only for the
    // one with a server in the list and no wish to be prompted.
    bool connects;
};
// Joins the start-up fixture with the parameter interface, so that the table of cases runs through
// the same SetUp and launch() as the other tests.
class StartupScreenTest : public StartupAppTest, public ::testing::WithParamInterface<StartCase> {};

// launch() returns as soon as a first screen is presented, which is why the selection can be seen
// even in the case that then goes on to the login.
TEST_P(StartupScreenTest, StartsOnTheServerSelectionOrGoesOnToTheDefaultServersLogin) {
    const StartCase& c = GetParam();
    if (c.withServer) addServer("Reference");
    ASSERT_NO_FATAL_FAILURE(launch(c.promptForServer));
    EXPECT_EQ(delegate->window(), ui::Window::keyWindow());
    EXPECT_TRUE(top<OrvixServerSelectionViewController>()) << "the server selection comes first";
    // Checked before the loop runs again: the session is expected to exist by the time the launch
    // has presented its first screen, ahead of the login screen it leads to.
    EXPECT_EQ(delegate->currentSession() != nullptr, c.connects);
    if (c.connects) {
        ASSERT_TRUE(waitFor<TovLoginViewController>());
        EXPECT_EQ(top<TovLoginViewController>()->topNavigationBar()->topItem()->title(), "Reference");
    } else {
        // Nothing is supposed to happen here, so there is no event to wait for. The loop runs for
        // half a second and the check passes only if the selection stayed on top throughout.
        EXPECT_FALSE(base::RunLoop::main().runUntil([&] { return !top<OrvixServerSelectionViewController>(); }, 0.5));
    }
}

INSTANTIATE_TEST_SUITE_P(Start, StartupScreenTest,
                         ::testing::Values(StartCase{true, true, false}, StartCase{false, false, false},
                                           StartCase{false, true, true}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and have
                             // to differ from each other. The case {true, true, false} becomes
                             // "prompted_with_a_server".
                             return std::string(info.param.promptForServer ? "prompted" : "not_prompted") +
                                    (info.param.withServer ? "_with_a_server" : "_without_a_server");
                         });

TEST_F(StartupAppTest, APersonPicksTheServerAndSignsInWrongThenRight) {
    addServer("Reference");
    ASSERT_NO_FATAL_FAILURE(launch(true));
    ASSERT_NO_FATAL_FAILURE(pickFirstServer());
    auto first = waitFor<TovLoginViewController>();
    ASSERT_TRUE(first);
    EXPECT_EQ(ui::AlertController::presentedAlerts().size(), 0u) << "no alert on the first request for credentials";

    // Built from the right password, so it differs from it whatever the server's password is.
    const std::string wrong = "not-" + server.password();
    ASSERT_NO_FATAL_FAILURE(typeInto(first->usernameField(), server.user()));
    ASSERT_NO_FATAL_FAILURE(typeInto(first->passwordField(), wrong + "\n"));  // the return key signs in
    ASSERT_TRUE(waitForStatus(Status::rejected));
    // A rejection brings a new login screen, and the status changes before that screen need be
    // there. Comparing with `first` tells the two apart; holding `first` also keeps its address
    // from being reused for the new one.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return presented<TovLoginViewController>() && presented<TovLoginViewController>() != first; }, kPatience));
    auto second = presented<TovLoginViewController>();
    // Waited for separately, since the new login screen may be presented before its alert.
    ASSERT_TRUE(base::RunLoop::main().runUntil([] { return lastAlert() != nullptr; }, kPatience));
    EXPECT_EQ(lastAlert()->alertTitle(), "Error");
    EXPECT_EQ(lastAlert()->message(), "Login incorrect");
    // The alert covers the login screen and has to be gone before the fields below it can be
    // tapped.
    touches->tapView(lastAlert()->buttonForAction(0));

    ASSERT_NO_FATAL_FAILURE(typeInto(second->usernameField(), server.user()));
    ASSERT_NO_FATAL_FAILURE(typeInto(second->passwordField(), server.password()));
    // The first attempt used the return key; this one uses the bar's button, so both ways of
    // signing in are covered.
    ASSERT_NO_FATAL_FAILURE(tapItem(second->topNavigationBar(), second->loginItem()));
    ASSERT_TRUE(waitForStatus(Status::accepted));
    // What a person sees then, once the server's configuration is in: the search panel over the main bar.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return log.contains("INFO Authentication Accepted"); }, kPatience));
    ASSERT_TRUE(top<OrvixSearchPanelViewController>()) << "the search panel took the login screen's place";
    auto main = delegate->orvixAppController()->orvixMainNavigationController();
    EXPECT_EQ(main->navigationBar()->topItem()->title(), "Orvix");
    ASSERT_TRUE(delegate->currentSession());
    EXPECT_TRUE(delegate->currentSession()->authenticated());
    // The test still holds both login screens although neither is shown any more, so it can see
    // that their password fields were emptied and do not keep the text in memory.
    EXPECT_TRUE(first->passwordField()->text().empty() && second->passwordField()->text().empty());
    // Goes through each line logged since the fixture was built, so neither the accepted nor the
    // rejected password may appear anywhere in the sign-in's log.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(server.password()), std::string::npos) << line;
        EXPECT_EQ(line.find(wrong), std::string::npos) << line;
    }
}

TEST_F(StartupAppTest, SignedInTheSessionIsSetUpFromTheServersConfiguration) {
    signIn();
    // The server gives minutes and the application keeps seconds: 30 * 60 = 1800.
    EXPECT_EQ(application->idleTimeout(), 1800) << "the server's 30 minutes";
    auto session = delegate->currentSession();
    ASSERT_TRUE(session);
    // The image-exchange list comes with an answer of its own that signIn() does not wait for,
    // hence another wait before the names are compared.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return session->server()->imageExchangeNames().size() == 2; }, kPatience));
    EXPECT_EQ(session->server()->imageExchangeNames(),
              (std::vector<std::string>{"Share with patient", "Send to colleague"}));
    ASSERT_EQ(session->server()->imageExchangeActions().size(), 2u);
    // The names are what a person reads, while the action's text value is the identifier behind
    // it: the first name, "Share with patient", belongs to "share-with-patient".
    EXPECT_EQ(session->server()->imageExchangeActions()[0].textValue(), "share-with-patient");
    // Asked twice; both answers arrive and the second leaves the same two actions.
    const std::regex request(R"re(<request route="imageexchange")re");
    // Counts the image-exchange requests noted in the server's control document, so it measures
    // what reached the server. The body is kept in a named string because the regex iterators
    // point into it.
    auto asked = [&] {
        const std::string document = server.control("GET", "/_control/configuration").body;
        return std::distance(std::sregex_iterator(document.begin(), document.end(), request), std::sregex_iterator());
    };
    // The second request may still be on its way when the first answer has filled the names, so
    // the count is polled and not read once.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return asked() == 2; }, kPatience));
    EXPECT_EQ(session->server()->imageExchangeNames().size(), 2u);
    // The bar a person sees under the search panel: the study browser's and the menu's pictures and the search button.
    ASSERT_TRUE(top<OrvixSearchPanelViewController>());
    auto main = delegate->orvixAppController()->orvixMainNavigationController();
    const auto& item = main->navigationBar()->topItem();
    ASSERT_EQ(item->leftBarButtonItems().size(), 2u);
    ASSERT_EQ(item->rightBarButtonItems().size(), 1u);
    EXPECT_TRUE(item->leftBarButtonItems()[0]->image());
    EXPECT_EQ(item->leftBarButtonItems()[1]->title(), "Search");
    EXPECT_TRUE(item->rightBarButtonItems()[0]->image());
    EXPECT_TRUE(log.contains("INFO Authentication Accepted"));
}

// A login the server fails to answer brings a new login screen, with the alert that says why over it: what is on
// screen, not only that an alert was asked for.
TEST_F(StartupAppTest, ALoginTheServerFailsShowsItsAlertOverTheNextLoginScreen) {
    addServer("Reference");
    launch(false);
    auto first = waitFor<TovLoginViewController>();
    ASSERT_TRUE(first);
    // The failure is switched on only after the first login screen is up, so what came before it
    // ran normally and only the login meets the error 500.
    ASSERT_EQ(server.control("POST", "/_control/application?fail.login=500").status, 200);
    typeInto(first->usernameField(), server.user());
    typeInto(first->passwordField(), server.password() + "\n");
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return presented<TovLoginViewController>() && presented<TovLoginViewController>() != first; }, kPatience));
    auto second = presented<TovLoginViewController>();
    // Read without a further wait: once the new login screen is presented, its alert is expected
    // to be over it already.
    auto alert = top<ui::AlertController>();
    ASSERT_TRUE(alert) << "no alert on the screen";
    EXPECT_EQ(alert->alertTitle(), "Error");
    // The alert has to hang on the new login screen. Had it been presented by the first one, it
    // would not be over the screen the person now has.
    EXPECT_EQ(alert->presentingViewController(), second);
    EXPECT_EQ(alert->view()->window(), delegate->window()) << "the alert is in the window";
    touches->tapView(alert->buttonForAction(0));
    EXPECT_EQ(top<TovLoginViewController>(), second) << "OK leaves the login screen to try again";
}

// A picked server that takes the connection and never answers: its row shows that it is connecting, "Cancel"
// ends the attempt, and without Cancel the user's time-out reports it.
TEST_F(StartupAppTest, AServerThatNeverAnswersShowsItsRowConnectingUntilCancelOrTheTimeOut) {
    addServer("Reference");
    // Stored before the launch so that the attempts below use it: one second instead of the normal
    // setting.
    base::UserDefaults::standardUserDefaults()->setInteger(1, UserDefaultConnectionTimeout);
    launch(true);
    // Suspended only after the launch. That is early enough, because with the prompt on no session
    // is started until a row is picked.
    ASSERT_TRUE(server.suspend());
    // Resumes the server on each way out of the test, including the early return of a failed
    // ASSERT, so that the fixture does not have to shut down a suspended server.
    struct Resume {
        zentile::test::ReferenceServer& server;
        ~Resume() { server.resume(); }
    } resume{server};
    // True only when the screen's state and the row agree: an entry is marked as connecting, and
    // the row shows the text and has an accessory view. A table or cell that is not there counts
    // as not connecting.
    auto connecting = [&](const std::shared_ptr<OrvixServerSelectionViewController>& selection) {
        auto table = selection->tableView();
        auto cell = table ? table->cellForRowAtIndexPath({0, 0}) : nullptr;
        return selection->connectingEntry() != nullptr && cell && cell->detailTextLabel() &&
               cell->detailTextLabel()->text() == "Connecting..." && cell->accessoryView() != nullptr;
    };

    pickFirstServer();
    auto selection = presented<OrvixServerSelectionViewController>();
    ASSERT_TRUE(selection);
    EXPECT_TRUE(connecting(selection)) << "the picked row does not show that it is connecting";
    // The same bar item serves two purposes: it is "Cancel" while an attempt runs and the +
    // otherwise. That is why the test taps addServerItem() to cancel.
    ASSERT_TRUE(selection->addServerItem());
    EXPECT_EQ(selection->addServerItem()->title(), "Cancel");
    // Kept here because the delegate lets go of the session on Cancel, and its final state could
    // not be read afterwards.
    auto session = delegate->currentSession();
    tapItem(selection->topNavigationBar(), selection->addServerItem());
    EXPECT_EQ(session->sessionState(), SessionState::ended) << "Cancel ends the attempt";
    EXPECT_EQ(delegate->currentSession(), nullptr);
    // Looked up again because ending a session may present a new selection screen, and the old
    // pointer would then describe one no longer shown.
    selection = presented<OrvixServerSelectionViewController>();
    ASSERT_TRUE(selection);
    EXPECT_FALSE(connecting(selection));
    EXPECT_EQ(selection->addServerItem()->systemItem(), ui::BarButtonSystemItem::Add) << "the + is back";

    // Left to itself, the attempt fails after the time-out, and says so.
    const auto started = std::chrono::steady_clock::now();
    pickFirstServer();
    EXPECT_TRUE(connecting(presented<OrvixServerSelectionViewController>()));
    // Waits for this title and not just for an alert, so that a different alert cannot satisfy it.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [] { return lastAlert() && lastAlert()->alertTitle() == "Unable to contact server"; }, kPatience));
    // Ten seconds lies well above the one-second setting and well below kPatience, so a loaded
    // machine still passes while an attempt that ran on a much longer time-out is caught.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 10)
        << "the time-out setting was not used";
    EXPECT_FALSE(connecting(presented<OrvixServerSelectionViewController>())) << "the row still shows connecting";
}

// Picking a server that cannot be reached, answering the alert and picking it again says so each time.
TEST_F(StartupAppTest, EveryAttemptToReachAnUnreachableServerSaysSo) {
    auto entry = ServerEntry::create();
    entry->setServerName("Gone");
    // The port is taken while the server runs, and the server is stopped two lines further on. The
    // address is therefore well formed but has nothing listening on it.
    entry->setServerAddress("127.0.0.1:" + std::to_string(server.port()));
    ServerEntryList::create()->addServerEntry(entry);
    ASSERT_EQ(server.stop(), 0);
    launch(true);
    // Repeated because the first attempt could work while a later one stays silent, for instance
    // if state left by the failed session held the next one back.
    for (int attempt = 1; attempt <= 6; ++attempt) {
        SCOPED_TRACE(attempt);
        // Empties the list so that the wait below can be satisfied only by an alert of this
        // attempt, not by the one before.
        ui::AlertController::clearPresentedAlerts();
        pickFirstServer();
        ASSERT_TRUE(base::RunLoop::main().runUntil([] { return lastAlert() != nullptr; }, kPatience))
            << "no alert for this attempt";
        EXPECT_EQ(lastAlert()->alertTitle(), "Unable to contact server");
        // Answering the alert uncovers the selection again, which the next round's
        // pickFirstServer() needs on top.
        touches->tapView(lastAlert()->buttonForAction(0));
        ASSERT_TRUE(top<OrvixServerSelectionViewController>());
        // And the log says where and why, without verbose logging.
        EXPECT_EQ(log.linesStartingWith("ERROR The server's information failed: http://127.0.0.1:" +
                                        std::to_string(server.port()) + "/zentile/server/about (")
                      .size(),
                  static_cast<std::size_t>(attempt));
    }
}

// A window made larger (a desktop window resized) lays the screens out to its new size.
TEST_F(StartupAppTest, TheScreensFollowTheWindowsSize) {
    addServer("Reference");
    launch(true);
    auto selection = top<OrvixServerSelectionViewController>();
    ASSERT_TRUE(selection);
    // A size that matches no usual device shape, so a view that kept its old frame could not pass
    // by chance.
    delegate->window()->setFrame({0, 0, 400, 500});
    delegate->window()->layoutIfNeeded();
    EXPECT_EQ(selection->view()->frame().size, (ui::Size{400, 500}));
    ASSERT_TRUE(selection->tableView());
    EXPECT_EQ(selection->tableView()->bounds().width(), 400);
    // Fetched after the layout, so its width shows whether the rows were laid out again along with
    // the table.
    auto cell = selection->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame().width(), 400) << "the rows take the new width";
}

TEST_F(StartupAppTest, AnIncompatibleServerShowsTheSessionsAlertOverTheServerSelection) {
    addServer("Reference");
    // Set before the launch, so the session's first contact with the server already meets the
    // other protocol version.
    ASSERT_EQ(server.control("POST", "/_control/application?protocol=1.0.0").status, 200);
    launch(true);
    pickFirstServer();
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [] { return lastAlert() && lastAlert()->alertTitle() == "Incompatible Server"; }, kPatience));
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvixServerSelectionViewController>(lastAlert()->presentingViewController()))
        << "over the server selection";
    // The session has to stop before it asks for credentials: no login screen may have been
    // presented under the alert.
    EXPECT_FALSE(presented<TovLoginViewController>());
    EXPECT_FALSE(log.contains("INFO Authentication Accepted"));
}

TEST_F(StartupAppTest, CancelOnTheLoginEndsTheSessionAndShowsTheServersAgain) {
    addServer("Reference");
    ASSERT_NO_FATAL_FAILURE(launch(false));
    auto login = waitFor<TovLoginViewController>();
    ASSERT_TRUE(login);
    // Held past the Cancel, because both the delegate and the app controller give up the session
    // and its end state is checked last.
    auto session = delegate->currentSession();
    ASSERT_NO_FATAL_FAILURE(tapItem(login->topNavigationBar(), login->cancelItem()));
    // There is no wait here: the tap itself is expected to bring the server selection back and
    // drop the session.
    EXPECT_TRUE(top<OrvixServerSelectionViewController>());
    EXPECT_EQ(delegate->currentSession(), nullptr);
    EXPECT_EQ(delegate->orvixAppController()->sessionController(), nullptr);
    EXPECT_TRUE(session->sessionState() == SessionState::ended);
}

TEST_F(StartupAppTest, PickingAnotherServerEndsTheSessionStillSigningIn) {
    addServer("Reference");
    ASSERT_NO_FATAL_FAILURE(launch(false));  // the default server's session starts at once
    auto first = delegate->currentSession();
    ASSERT_TRUE(first);
    // The new entry has the same address as the default server and differs in name only, and it is
    // not added to the list. Picking it must still replace the running session and not be taken
    // for the same server.
    auto other = ServerEntry::create();
    other->setServerName("Other");
    other->setServerAddress("127.0.0.1:" + std::to_string(server.port()));
    // The dictionary's value takes a pointer to the base object type, so the entry is converted
    // first and then moved in.
    std::shared_ptr<base::Object> object = other;
    // Action 2 with an entry asks for a session at that server. The old session has to be ended
    // within this call, as the next line checks it without running the loop.
    delegate->performAction({{WorkflowActionTypeKey, 2}, {"ServerEntry", base::Value(std::move(object))}});
    EXPECT_EQ(first->sessionState(), SessionState::ended) << "no session is left behind";
    ASSERT_TRUE(delegate->currentSession());
    EXPECT_NE(delegate->currentSession(), first);
    auto login = waitFor<TovLoginViewController>();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->topNavigationBar()->topItem()->title(), "Other");
}

TEST_F(StartupAppTest, AlertsAppearOnTheScreenOnTopAndAnswerOnce) {
    addServer("Reference");
    ASSERT_NO_FATAL_FAILURE(launch(true));
    auto selection = top<OrvixServerSelectionViewController>();
    ASSERT_TRUE(selection);

    // Called on the main thread, the alert is presented within the call, so lastAlert() is read at
    // once. Compare the call from another thread in the end-of-session test.
    delegate->showModalAlert("Server Error", std::string("The server did not answer."));
    auto alert = lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->presentingViewController(), selection);
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::Cancel);
    touches->tapView(alert->buttonForAction(0));
    // The tap alone has to take the alert down again; otherwise the questions below would be
    // presented over it.
    EXPECT_EQ(selection->presentedViewController(), nullptr);

    // A question: whichever button is tapped answers, once.
    for (bool confirm : {true, false}) {
        // A list instead of a single flag, so that a second answer to the same question would show
        // up as a second element.
        std::vector<bool> answers;
        delegate->showConfirmationAlert("Unlisted Server", std::string("Connect to example.org?"), "Connect",
                                        [&](bool confirmed) { answers.push_back(confirmed); });
        auto question = lastAlert();
        ASSERT_TRUE(question);
        ASSERT_EQ(question->actions().size(), 2u);
        EXPECT_EQ(question->actions()[0]->title(), "Cancel");
        EXPECT_EQ(question->actions()[1]->title(), "Connect");
        // Index 0 is "Cancel" and 1 is "Connect", so confirm = true taps 1 and has to yield true,
        // and confirm = false taps 0 and has to yield false.
        touches->tapView(question->buttonForAction(confirm ? 1 : 0));
        base::RunLoop::main().runUntil([&] { return !answers.empty(); }, kPatience);
        EXPECT_EQ(answers, std::vector<bool>{confirm});
    }
}

TEST_F(StartupAppTest, AnEndOfSessionAskedFromAnotherThreadWaitsForOKThenReturnsToTheServers) {
    addServer("Reference");
    ASSERT_NO_FATAL_FAILURE(launch(false));
    ASSERT_TRUE(waitFor<TovLoginViewController>());
    auto session = delegate->currentSession();
    // The services are looked up on the main thread, in the capture; only the request itself is
    // made on the other thread. The join makes sure the call has returned before anything is
    // checked, while the main loop has not run in between.
    std::thread([services = AppServices::applicationDelegate()] {
        services->endSessionWithTitle("Connection Lost", std::string("The server closed the session."));
    }).join();
    EXPECT_FALSE(lastAlert() && lastAlert()->alertTitle() == "Connection Lost")
        << "the alert is made and shown on the main thread, in a later pass";
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [] { return lastAlert() && lastAlert()->alertTitle() == "Connection Lost"; }, kPatience));
    // The alert only announces the end. The session stays current until the person answers, so its
    // screens keep a valid session below the alert.
    EXPECT_EQ(delegate->currentSession(), session) << "nothing ends before OK";
    touches->tapView(lastAlert()->buttonForAction(0));
    EXPECT_TRUE(session->sessionState() == SessionState::ended);
    EXPECT_EQ(delegate->currentSession(), nullptr);
    EXPECT_TRUE(top<OrvixServerSelectionViewController>());
}

TEST_F(StartupAppTest, ActionsItDoesNotTakeAreLoggedAndChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(launch(true));
    auto selection = top<OrvixServerSelectionViewController>();
    // `line` is the message expected in the log; null means that the action is not required to log
    // anything, while the checks on screen and session still apply.
    struct Case {
        base::Dictionary action;
        const char* line;
    };
    // An empty dictionary has no action type and counts as invalid, whereas 3 and 99 do have one
    // and count as unhandled. Action 8 is a known one, but there is no session here to receive the
    // credentials.
    for (const Case& c : {Case{{}, "INFO Invalid action request sent to app controller"},
                          Case{{{WorkflowActionTypeKey, 3}}, "INFO Unhandled workflow action request sent to app controller"},
                          Case{{{WorkflowActionTypeKey, 99}}, "INFO Unhandled workflow action request sent to app controller"},
                          Case{{{WorkflowActionTypeKey, 8}, {"UserName", "u"}, {"Password", "p"}},
                               nullptr}}) {  // no session to sign in to
        delegate->performAction(c.action);
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << c.line;
        }
        EXPECT_EQ(top<OrvixServerSelectionViewController>(), selection);
        EXPECT_EQ(delegate->currentSession(), nullptr);
    }
}

TEST_F(StartupAppTest, URLsGoToThePlatformsOpenerAndTheWindowIsUpright) {
    std::vector<std::string> opened;
    // Takes the place of the platform's opener, so the address is recorded and no browser is
    // started. Returning true reports the URL as opened.
    ui::Application::sharedApplication()->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    ASSERT_NO_FATAL_FAILURE(launch(true));
    auto url = net::URL::parse("https://idp.example.org/authorize?state=1");
    ASSERT_TRUE(url);
    EXPECT_TRUE(delegate->canOpenURL(*url));
    delegate->openURL(*url);
    // The opener may be called in a later pass of the loop, so the test waits for it instead of
    // reading the list straight after openURL().
    base::RunLoop::main().runUntil([&] { return !opened.empty(); }, kPatience);
    EXPECT_EQ(opened, std::vector<std::string>{"https://idp.example.org/authorize?state=1"});
    EXPECT_FALSE(delegate->isAppWindowLandscapeOrientation());
    EXPECT_FALSE(delegate->isMultitasking());
}

// ---- the application delegate

TEST_F(StartupAppTest, TheStartupScreenComesOnceAndNeverWithALaunchURL) {
    launch(true);
    ASSERT_TRUE(top<OrvixServerSelectionViewController>());
    // The root screen appearing again does not bring the start-up screen back.
    delegate->orvixRootViewController()->viewDidAppear(false);
    // Two passes give a presentation that was put off to the next one the chance to happen, so
    // that a second start-up screen would be logged before the count is taken.
    base::RunLoop::main().runOnce();
    base::RunLoop::main().runOnce();
    EXPECT_EQ(log.linesStartingWith("INFO Showing startup screen").size(), 1u);
    EXPECT_FALSE(delegate->orvixRootViewController()->shouldStartAppWithStartupScreen());
}

// Covers the two ways a URL can arrive, in the launch options and through the application just
// after the launch. Both have to keep the start-up screen away, but only the delivered URL has
// been acted on by the time of the checks.
TEST_F(StartupAppTest, ALaunchWithAURLShowsNoStartupScreen) {
    for (bool withOption : {true, false}) {
        // Each round stands for a fresh launch. The earlier key window is taken away, and the new
        // delegate has to be put in all three places that hold one: the fixture's reference, the
        // application and AppServices.
        ui::Window::setKeyWindow(nullptr);
        delegate = VarnelAppDelegate::create();
        application->setDelegate(delegate);
        AppServices::setApplicationDelegate(delegate);
        // The log goes on through both rounds, so the counts are compared with those from before
        // the launch and not with fixed numbers.
        const auto shownBefore = log.linesStartingWith("INFO Showing startup screen").size();
        const auto openedBefore = log.linesStartingWith("INFO AppDelegate handling OpenURL").size();
        const std::string url = "orvix://127.0.0.1:" + std::to_string(server.port()) + "/studylist";
        base::UserDefaults::standardUserDefaults()->setBool(true, UserDefaultPromptForServer);
        if (withOption) {
            ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(
                *application, {{ui::ApplicationLaunchOptionsURLKey, url}}));
        } else {
            // The URL arrives through the delegate between the launch and the root's first appearance.
            ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(*application, {}));
            // Delivered before the loop runs again, so the root screen has not appeared yet and
            // can still decide against the start-up screen.
            EXPECT_TRUE(application->deliverURL(url));
        }
        // Waits for the main navigation controller itself to be presented. The helpers that look
        // for a screen above it do not fit, because in the first round nothing is over it.
        ASSERT_TRUE(base::RunLoop::main().runUntil(
            [&] { return delegate->orvixAppController()->orvixMainNavigationController()->presentingViewController() != nullptr; },
            kPatience));
        base::RunLoop::main().runOnce();
        base::RunLoop::main().runOnce();
        EXPECT_EQ(log.linesStartingWith("INFO Showing startup screen").size(), shownBefore) << withOption;
        if (withOption) {
            EXPECT_TRUE(top<ui::NavigationController>()) << "the main navigation controller is shown, nothing over it";
        } else {
            // The delivered URL's session asks about its server, which is not in the list, in the window.
            auto question = top<ui::AlertController>();
            ASSERT_TRUE(question);
            EXPECT_NE(question->message().value_or("").find("127.0.0.1"), std::string::npos);
            EXPECT_EQ(question->presentingViewController(), delegate->orvixAppController()->orvixMainNavigationController());
        }
        // A URL in the launch options is not logged as handled here, so that round adds 0 lines;
        // the delivered URL adds 1.
        EXPECT_EQ(log.linesStartingWith("INFO AppDelegate handling OpenURL").size(), openedBefore + (withOption ? 0 : 1));
    }
}

TEST_F(StartupAppTest, AReturnToForegroundURLChangesNothingNotEvenAPendingTimeout) {
    clock = state.installVirtualClock();
    launch(true);
    auto selection = top<OrvixServerSelectionViewController>();
    // 600 seconds of allowed idleness against the 1900 that pass in the background, so the timeout
    // is certain to have run out on the return.
    application->setIdleTimeout(600);
    application->enterBackground();
    // Moves the clock directly and not through advance(), so the main loop does not run while the
    // application is in the background.
    clock->advance(1900);
    application->enterForeground();
    // The timeout is only marked as pending when the application returns; nothing has acted on it
    // yet. The URL that follows has to leave that mark alone.
    ASSERT_TRUE(application->processTimeoutOnDidBecomeActive());
    EXPECT_TRUE(application->deliverURL("orvix://127.0.0.1/return-to-foreground"));
    EXPECT_TRUE(application->processTimeoutOnDidBecomeActive()) << "still pending";
    EXPECT_EQ(top<OrvixServerSelectionViewController>(), selection);
    EXPECT_EQ(delegate->currentSession(), nullptr);
    // Any other URL cancels it, so that the session it starts is not ended by the old timeout.
    EXPECT_TRUE(application->deliverURL("orvix://127.0.0.1/studylist"));
    EXPECT_FALSE(application->processTimeoutOnDidBecomeActive());
}

TEST_F(StartupAppTest, DemonstrationServersAreOffWithoutADemonstrationList) {
    // States what the test rests on: the configuration names no demonstration list. With one
    // present, the mode switched on below would be allowed to stay.
    ASSERT_TRUE(AppConfiguration::sharedAppConfiguration()->demoModeURL().value_or("").empty());
    base::UserDefaults::standardUserDefaults()->setBool(true, UserDefaultDemoServerMode);
    // Creating a delegate is enough to switch the stored setting off; this one is never launched.
    auto another = VarnelAppDelegate::create();
    EXPECT_FALSE(base::UserDefaults::standardUserDefaults()->boolForKey(UserDefaultDemoServerMode));
}

// The desktop sends no memory warning: the delegate's thumbnail cache stays within its bytes by emptying itself.
TEST_F(StartupAppTest, TheThumbnailCacheIsEmptiedWhenANewThumbnailWouldOverfillIt) {
    // A delegate of its own brings an empty cache, apart from the one the running application
    // uses.
    auto another = VarnelAppDelegate::create();
    auto& cache = another->thumbnailCache();
    const std::size_t limit = cache.byteLimit();
    // The side length below would be 0 if there were no bound, and the pictures would have no
    // pixels.
    ASSERT_GT(limit, 0u);
    // Thumbnails of a quarter of the bound each: four fit, the fifth finds the cache emptied.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(limit / 4 / 4)));
    // The side comes from a quarter of the bound at 4 bytes per pixel. Were the bound 64 MiB,
    // 67108864 / 4 / 4 = 4194304 pixels would give a side of 2048, so four pictures would fill the
    // cache exactly and a fifth would go over it.
    auto thumbnail = [&] {
        auto context = ui::BitmapContext::createWithPixels(side, side);
        return context->makeImage();
    };
    // Measured from a finished picture and not computed from the side, so it includes whatever
    // padding a row may have, as the cache's own count has to.
    const std::size_t each = thumbnail()->bytesPerRow() * side;
    for (int i = 0; i < 4; ++i) cache.insert("series-" + std::to_string(i), thumbnail());
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_EQ(cache.byteCount(), 4 * each);
    // The cache already holds four, so counting this as an addition would overfill and empty it.
    // Replacing a key has to take the old picture's bytes off first.
    cache.insert("series-2", thumbnail());  // again, in its own place
    EXPECT_EQ(cache.byteCount(), 4 * each);
    // The fifth key would bring the total to 5 * each, above the bound. The cache drops all four
    // older pictures, not just enough of them, and then keeps the new one.
    cache.insert("series-4", thumbnail());
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.lookup("series-4"));
    EXPECT_EQ(cache.byteCount(), each);
    another->clearThumbnailCache();
    EXPECT_TRUE(cache.empty());
    EXPECT_EQ(cache.byteCount(), 0u);
}

TEST_F(StartupAppTest, AnOlderServerListIsUpgradedOnceAtLaunch) {
    // An entry of the older type, archived under the older file name before the launch, is what
    // makes the launch see an upgrade as needed.
    auto old = Server::create();
    old->setName(std::string("Older"));
    old->setAddress("127.0.0.1:" + std::to_string(server.port()));
    ASSERT_TRUE(base::KeyedArchiver::archiveRootObject(base::Array{base::Value(std::shared_ptr<base::Object>(old))},
                                                       documents.file("server_list.bin")));
    launch(true);
    EXPECT_FALSE(OrvixServerListUpgrader::isServerListUpgradeRequired());
    // The old list is kept under another name instead of being deleted, so its content survives
    // the upgrade.
    EXPECT_TRUE(documents.exists("non_upgraded_server_list.bin"));
    // A separate list object that loads from storage, so the test sees what the upgrade saved and
    // not what the application has in memory.
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    ASSERT_EQ(list->configuredServers().size(), 1u);
    EXPECT_EQ(list->configuredServers()[0]->serverName(), "Older");
    // The next launch finds nothing to upgrade and keeps the one entry.
    ASSERT_TRUE(delegate->applicationDidFinishLaunchingWithOptions(*application, {}));
    // Loading into the same object again must replace its entries. A second upgrade or a load that
    // appended would both show as two entries.
    list->loadConfiguredServerList();
    EXPECT_EQ(list->configuredServers().size(), 1u);
}

TEST_F(StartupAppTest, SignedInAndLeftAloneTheSessionIsWarnedThenEndsWithSessionExpired) {
    // Installed before signing in, because the idle timer starts with the session and has to run
    // on this clock.
    clock = state.installVirtualClock();
    ASSERT_NO_FATAL_FAILURE(signInUnderTheVirtualClock());
    EXPECT_EQ(application->idleTimeout(), 1800) << "the server's logout timer of 30 minutes";
    EXPECT_EQ(signedInAtServer(), 1);
    auto session = delegate->currentSession();

    // The warning is due 30 seconds before the end: 1800 - 30 = 1770.
    advance(1770);
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->alertTitle(), "Session Idle");
    EXPECT_EQ(lastAlert()->message(),
              "This session has been inactive for too long and will soon time out if no activity occurs.");
    // The warning is only a notice; the session has to be still active, so that a person can carry
    // on.
    EXPECT_EQ(session->sessionState(), SessionState::active);

    // Brings the total to exactly 1770 + 30 = 1800 seconds without activity, the point at which
    // the session ends.
    advance(30);
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [] { return lastAlert() && lastAlert()->alertTitle() == "Session Expired"; }, kPatience));
    EXPECT_EQ(lastAlert()->message(), "Session has been terminated due to inactivity.");
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvixServerSelectionViewController>(lastAlert()->presentingViewController()))
        << "over the server selection";
    EXPECT_EQ(session->sessionState(), SessionState::ended);
    EXPECT_EQ(delegate->currentSession(), nullptr);
    // With the session gone there is nothing left to time out. A timer left running would later
    // report an expired session on the server selection.
    EXPECT_EQ(application->idleTimeout(), 0);
    EXPECT_FALSE(application->idleTimer());
    // The logout request reaches the server some time after the client has dropped the session, so
    // the count is polled until it falls from 1 to 0.
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return signedInAtServer() == 0; }, kPatience)) << "one logout";
}

TEST_F(StartupAppTest, ATimeoutThatRanOutInTheBackgroundEndsTheSessionWithoutAnAlert) {
    clock = state.installVirtualClock();
    ASSERT_NO_FATAL_FAILURE(signInUnderTheVirtualClock());
    auto session = delegate->currentSession();
    // Compared with the count after the return, so alerts that signing in may have presented do
    // not matter.
    const auto alertsBefore = ui::AlertController::presentedAlerts().size();
    // Hides the fixture's capture on purpose of scope: only lines logged from here on are counted,
    // not those of the sign-in.
    orvixtest::LogCapture log;
    application->enterBackground();
    // 1900 seconds is past the 1800 allowed. The loop does not run here, so neither the warning
    // nor the end can be handled until the application is active again.
    clock->advance(1900);
    application->enterForeground();
    // The expired timeout is dealt with when the application becomes active, not already on
    // entering the foreground, so both calls are needed in this order.
    application->becomeActive();
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return top<OrvixServerSelectionViewController>() != nullptr; }, kPatience));
    EXPECT_EQ(session->sessionState(), SessionState::ended);
    EXPECT_EQ(ui::AlertController::presentedAlerts().size(), alertsBefore) << "no warning, no Session Expired";
    EXPECT_EQ(application->idleTimeout(), 0);
    EXPECT_EQ(log.linesStartingWith("INFO Session idle timeout ran out in the background").size(), 1u);
    EXPECT_TRUE(log.linesStartingWith("INFO Session Idle").empty());
}

TEST_F(StartupAppTest, TheIdleAndExpiredAlertsAsAPersonSeesThem) {
    launch(true);
    ASSERT_TRUE(top<OrvixServerSelectionViewController>());
    // Calls the delegate's callbacks directly, without a clock or a session, since only what
    // appears on the screen matters here.
    delegate->applicationWillIdleTimeout(*application);
    ASSERT_TRUE(top<ui::AlertController>());
    EXPECT_EQ(top<ui::AlertController>()->alertTitle(), "Session Idle");
    screenshot("session-idle-alert");
    // The expired alert has to replace or cover the idle one as the screen on top, and it may come
    // in a later pass, hence the wait on top() and not on lastAlert().
    delegate->applicationDidIdleTimeout(*application, true);
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return top<ui::AlertController>() && top<ui::AlertController>()->alertTitle() == "Session Expired"; },
        kPatience));
    screenshot("session-expired-alert");
}

// Where an alert goes, by what is on top: it always ends up on the top-most screen, never refused.
TEST_F(StartupAppTest, AlertsGoOnTopOfWhatTheMainScreenPresents) {
    launch(true);
    auto navigation = delegate->orvixAppController()->orvixMainNavigationController();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // A function and not a pointer, because the screen expected to present the alert exists
        // only after arrange() has run.
        std::function<std::shared_ptr<ui::ViewController>()> expectedPresenter;
    };
    // Uses top(), so it finds the selection only while no alert covers it. That makes the case
    // that uses it the first in the list.
    auto selection = [&] { return std::static_pointer_cast<ui::ViewController>(top<OrvixServerSelectionViewController>()); };
    std::shared_ptr<ui::ViewController> pushed;
    const std::vector<Case> cases = {
        {"the main screen presents the server selection", [] {}, selection},
        {"an alert is already shown", [&] { delegate->showModalAlert("First", std::nullopt); }, [] { return lastAlert(); }},
        {"the main screen presents nothing", [&] { navigation->dismissViewControllerAnimated(false); },
         [&] { return std::static_pointer_cast<ui::ViewController>(navigation); }},
        {"another screen is on the navigation stack",
         [&] {
             // Takes down what the case before has left presented, so that the alert can only go
             // to the navigation controller. That controller presents it, not the screen pushed
             // onto its stack.
             navigation->dismissViewControllerAnimated(false);
             pushed = ui::ViewController::create();
             navigation->pushViewController(pushed, false);
         },
         [&] { return std::static_pointer_cast<ui::ViewController>(navigation); }},
    };
    for (const auto& c : cases) {
        c.arrange();
        // Has to be evaluated before the alert under test is shown. In the second case the
        // expected presenter is lastAlert(), which afterwards would be the new alert itself.
        auto expected = c.expectedPresenter();
        delegate->showModalAlert(c.name, std::nullopt);
        ASSERT_TRUE(lastAlert()) << c.name;
        EXPECT_EQ(lastAlert()->alertTitle(), c.name);
        EXPECT_EQ(lastAlert()->presentingViewController(), expected) << c.name;
    }
}

struct TraitCase {
    ui::UserInterfaceIdiom idiom;
    ui::Rect window;
    // The value expected for the supported orientations. In the table it follows the device alone:
    // the pad has 30 in both window sizes, and the phone keeps 2 even in a wide window.
    unsigned long orientations;
    // Whether the window is expected to count as sharing the screen. For the pad it changes with
    // the window's width: false at 1024 and true at 320.
    bool multitasking;
};

TEST_F(StartupAppTest, OrientationsAndMultitaskingByDeviceAndWindow) {
    launch(true);
    const std::vector<TraitCase> cases = {
        {ui::UserInterfaceIdiom::Phone, {0, 0, 375, 667}, 2, false},
        {ui::UserInterfaceIdiom::Phone, {0, 0, 667, 375}, 2, false},
        {ui::UserInterfaceIdiom::Pad, {0, 0, 1024, 768}, 30, false},
        {ui::UserInterfaceIdiom::Pad, {0, 0, 320, 768}, 30, true},  // a narrow column of a shared screen
        {ui::UserInterfaceIdiom::Unspecified, {0, 0, 375, 667}, 2, true},
    };
    for (const auto& c : cases) {
        // The device and the window are changed on the running application without a new launch,
        // so the delegate has to work its answers out on each call and not remember them from the
        // start.
        ui::Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        delegate->window()->setFrame(c.window);
        delegate->window()->layoutIfNeeded();
        EXPECT_EQ(delegate->applicationSupportedInterfaceOrientationsForWindow(*application, delegate->window().get()),
                  c.orientations)
            << static_cast<long>(c.idiom);
        EXPECT_EQ(delegate->isMultitasking(), c.multitasking) << static_cast<long>(c.idiom) << " " << c.window.width();
        // Decided by the window's shape alone: 667 x 375 counts as landscape even on a phone that
        // does not support turning.
        EXPECT_EQ(delegate->isAppWindowLandscapeOrientation(), c.window.width() > c.window.height());
    }
}

TEST_F(StartupAppTest, TheWindowTurnsWithTheDeviceWhereTheDeviceAllowsIt) {
    // Installs a rule shared by all navigation controllers; it is taken out again at the end so
    // that it does not carry over into other tests.
    installOrvixAutorotation();
    launch(true);
    // Copied before anything turns, to have the upright size to compare with later.
    const ui::Rect portrait = ui::Screen::mainScreen()->bounds();
    EXPECT_TRUE(delegate->shouldAutorotate()) << "no imaging session";
    // The return value tells whether the interface turned. The same device turn is tried on the
    // phone first and then on the pad, so the idiom is the only difference between the two
    // results.
    EXPECT_FALSE(ui::InterfaceRotation::deviceOrientationDidChange(ui::DeviceOrientation::LandscapeLeft))
        << "a phone stays upright";
    ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    EXPECT_TRUE(ui::InterfaceRotation::deviceOrientationDidChange(ui::DeviceOrientation::LandscapeLeft));
    // The names are opposite on purpose: when the device is turned to its left, the interface has
    // to turn right to stay upright for the person.
    EXPECT_EQ(application->statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
    // Turning swaps the sides, so the window's new width is the old height: an upright 375 x 667
    // would become 667 wide.
    EXPECT_EQ(delegate->window()->frame().size.width, portrait.height());
    EXPECT_TRUE(delegate->isAppWindowLandscapeOrientation());
    EXPECT_TRUE(ui::InterfaceRotation::deviceOrientationDidChange(ui::DeviceOrientation::Portrait));
    // The whole frame is compared, so a window that got its size back but stayed shifted would
    // fail.
    EXPECT_EQ(delegate->window()->frame(), portrait);
    // The status bar's orientation and the autorotation rule live outside the fixture's own
    // members, so both are put back here.
    application->setStatusBarOrientation(ui::InterfaceOrientation::Portrait);
    ui::NavigationController::setAutorotationRule(nullptr);
}

}  // namespace
