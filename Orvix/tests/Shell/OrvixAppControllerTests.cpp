// The app controller on its own, without a server: which actions it takes and which it only logs, what the sign-in
// events show, how a session is set up from the server's configuration and how it is cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Clock.h"
#include "platform/net/URL.h"
#include "support/AppControllerFixture.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

// Upper limit handed to runUntil by the tests that wait for queued work. The condition is the real
// end of the wait, so a test that needs this limit has already failed its ASSERT_TRUE.
constexpr double kPatience = 10;
// Has two uses: it stands in for a recorded timeout that is no number, and in SetupCase it marks
// that the application default is expected. NaN compares unequal even to itself, so it must be
// recognised with std::isnan and never with ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A recorded argument may hold its address as a URL or as plain text. Both are brought to a string
// here, so a test can compare the address without depending on which form the controller passed.
std::string urlText(const base::Value& value) { return value.url() ? value.url()->absoluteString : value.textValue(); }

// Adds to the shared fixture a counter in place of one operation and two short cuts for reading
// what the controller did. The parameterised fixtures below derive from it, so the replacement
// applies to them too.
class AppControllerTest : public AppControllerFixture {
protected:
    // The current registration has to be read before the new one is made. The other way round,
    // previous18 would hold the counting step and afterController would put that back instead of
    // the real one.
    void beforeController() override {
        // The image-exchange configuration operation is counted instead of sent: there is no server here.
        previous18 = OrvixOperationService::registrationOfKind(OrvixOperation::ImageExchangeConfig);
        // The step captures this, so it is only valid while the fixture lives; afterController has
        // to put the saved registration back before the fixture is destroyed.
        OrvixOperationService::registerKind(OrvixOperation::ImageExchangeConfig,
                                            [this](OrvixOperationService::Request&) { ++imageExchangeRequests; });
    }
    void afterController() override {
        if (previous18)
            OrvixOperationService::registerKind(OrvixOperation::ImageExchangeConfig, previous18->step, previous18->slot);
    }

    // Gives the seconds of each recorded call in call order. Comparing the whole vector checks the
    // number of calls as well as the values: {1800} does not match if the timeout was set twice,
    // even with the same number.
    std::vector<double> idleTimeouts() const {
        std::vector<double> seconds;
        // An argument that is missing or no number becomes NaN, which equals no expected value, so
        // such a call fails the comparison instead of passing as 0.
        for (const auto& call : services->callsNamed("updateIdleTimeoutSettings"))
            seconds.push_back(call.arguments["seconds"].doubleValue(kNaN));
        return seconds;
    }
    // Looks one level up only: what the main navigation controller itself presents. A screen shown
    // over that one, such as the help over the server selection, does not appear here and has to
    // be reached through the presented screen.
    std::shared_ptr<ui::ViewController> presented() { return controller->orvixMainNavigationController()->presentedViewController(); }

    // Empty when nothing was registered for the kind beforehand; afterController tests for that
    // before using it.
    std::optional<OrvixOperationService::Registration> previous18;
    // Counts since the fixture was set up. A direct set-up adds one, while a StudyBrowserDefaults
    // result for a live session adds two.
    int imageExchangeRequests = 0;
};

// ---- dispatch

TEST_F(AppControllerTest, WorkflowValuesOutsideItsTableAreOnlyLogged) {
    const std::string unhandled = "Unhandled workflow action request sent to app controller";
    // The remaining values from -1 to 26, which are 2, 4 and 7 to 25, have to be taken without
    // this log line. Adding an action to the controller's table therefore means removing its value
    // from this list.
    const std::vector<std::int64_t> unhandledValues = {-1, 0, 1, 3, 5, 6, 26};
    for (std::int64_t value = -1; value <= 26; ++value) {
        // Counted anew for each value, so a wrong line is blamed on the value that caused it.
        // There is no session and no further argument here, so the handled actions must also get
        // through without either.
        const auto before = linesWith(unhandled);
        controller->performAction({{WorkflowActionTypeKey, value}});
        const bool expected = std::find(unhandledValues.begin(), unhandledValues.end(), value) != unhandledValues.end();
        EXPECT_EQ(linesWith(unhandled) - before, expected ? 1u : 0u) << "value " << value;
    }
    controller->performAction({{WorkflowActionTypeKey, 1000}});
    controller->performAction({{WorkflowActionTypeKey, "two"}});
    // Seven values from the loop plus 1000 and "two" make nine lines in total.
    EXPECT_EQ(linesWith(unhandled), unhandledValues.size() + 2) << "a value that is no number counts as none of the table's";
}

TEST_F(AppControllerTest, LaunchActionsAndDictionariesWithNeitherKey) {
    struct Case {
        base::Dictionary action;
        const char* line;
    };
    // The first two cases have neither action key. Of the URL launches, 2 and 3 are not handled at
    // all, while 0 and 1 are known but need a session, and this test never sets one up.
    const std::vector<Case> cases = {
        {{{"Something", 1}}, "Invalid action request sent to app controller"},
        {{}, "Invalid action request sent to app controller"},
        {{{URLLaunchActionTypeKey, 2}}, "Unhandled URL launch action request sent to app controller"},
        {{{URLLaunchActionTypeKey, 3}}, "Unhandled URL launch action request sent to app controller"},
        {{{URLLaunchActionTypeKey, 1}, {"urlParams", base::Dictionary{}}}, "A study browser launch without a session"},
        {{{URLLaunchActionTypeKey, 0}, {"datasetPath", "/a/b"}}, "A dataset launch without a session"},
    };
    for (const auto& c : cases) {
        // Neighbouring cases share a line, so only the increase tells whether this one was logged:
        // the second "Invalid action" case ends with a total of two.
        const auto before = linesWith(c.line);
        controller->performAction(c.action);
        EXPECT_EQ(linesWith(c.line), before + 1) << c.line;
    }
}

TEST_F(AppControllerTest, ADatasetLaunchMakesAViewerTitledByThePathThatNeitherShowsNorConnects) {
    useSession();
    // Reading the imaging controller here gives the session one before the launch. Without it
    // there would be nothing to compare with, and the check for a new imaging session below would
    // prove little.
    const auto earlier = controller->imagingServiceController();
    controller->performAction({{URLLaunchActionTypeKey, 0}, {"datasetPath", "/studies/chest/"}});
    const auto& viewer = controller->imagingViewController();
    ASSERT_TRUE(viewer);
    // The title is the last component of the path, and the closing slash does not count as an
    // empty one: "/studies/chest/" gives "chest".
    EXPECT_EQ(viewer->title(), "chest");
    // Without a parent the viewer has not been pushed onto the navigation controller; the launch
    // only prepares it.
    EXPECT_FALSE(viewer->parentViewController());
    ASSERT_TRUE(controller->imagingServiceController());
    EXPECT_NE(controller->imagingServiceController(), earlier) << "a new imaging session";
    EXPECT_EQ(viewer->imagingServiceController(), controller->imagingServiceController());
    EXPECT_FALSE(controller->imagingServiceController()->ztClientIsConnected());
    controller->clearViewAndWorkflowControllers();
    EXPECT_FALSE(controller->imagingViewController());
}

TEST_F(AppControllerTest, TheSignInActionReachesTheSessionAndNoPasswordIsLogged) {
    auto session = useSession();
    controller->performAction({{WorkflowActionTypeKey, 8}, {"UserName", "reader"}, {"Password", "s3cret-word"}});
    ASSERT_TRUE(session->session()->credentials());
    EXPECT_EQ(session->session()->credentials()->user(), "reader");
    // Every line logged so far is searched, not just those about signing in, because the action's
    // whole dictionary passes through the dispatch. The password is an unusual word so that it
    // cannot match ordinary log text.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("s3cret-word"), std::string::npos) << line;
}

TEST_F(AppControllerTest, RestrictNavigationRestrictsTheSearchAndSetsTheState) {
    controller->performAction({{WorkflowActionTypeKey, 22}, {NavigationStateActionKey, 3}});
    EXPECT_TRUE(controller->mainNavigationItemController()->searchIsRestricted());
    EXPECT_EQ(controller->mainNavigationItemController()->navigationState(), 3u);
}

// ---- sign-in events

struct LoginCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    SessionAuthenticationStatus status;
    // How often the server has asked for credentials. At 1 nothing has been refused yet; at 2 the
    // first attempt has failed.
    std::uint64_t challenges;
    bool warning;
    // No value means that no alert at all may be shown, and the message is then not looked at.
    std::optional<std::string> title;
    std::optional<std::string> message;
};

class LoginScreenTest : public AppControllerTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginScreenTest, TitleAndMessageByStatusChallengesAndWarning) {
    const LoginCase& c = GetParam();
    auto session = useSession();
    // The challenges and the warning have to be in place before the status is set, because the
    // change of status is what makes the controller show the sign-in screen and choose its alert.
    session->session()->setAuthenticationChallenges(c.challenges);
    if (c.warning) session->setBackwardsCompatibilityWarning(base::Error{"Compat", 2, "The server is older.", {}});
    session->setAuthenticationStatus(c.status);
    const auto& login = controller->loginViewController();
    ASSERT_TRUE(login);
    // The test never calls the controller itself after the status change, so this also shows that
    // the controller is observing the session.
    EXPECT_EQ(presented(), login);
    // The screen shows its alert as it comes into view.
    const auto alerts = ui::AlertController::presentedAlerts();
    if (c.title) {
        ASSERT_FALSE(alerts.empty());
        // The last alert is the one on top.
        EXPECT_EQ(alerts.back()->alertTitle(), c.title);
        EXPECT_EQ(alerts.back()->message(), c.message);
    } else {
        EXPECT_TRUE(alerts.empty());
    }
    // This session has no launch URL, which is logged as mode 0. A count of one also shows that
    // the status change was handled once.
    EXPECT_EQ(linesWith("URL launch mode: 0"), 1u);
}

const std::optional<std::string> kNone;

// A failed sign-in takes precedence over the older-server warning: the last two cases have the
// warning set and still expect "Login incorrect". A rejection counts as failed even with 0
// challenges, while a first challenge without a warning stays quiet.
INSTANTIATE_TEST_SUITE_P(
    Events, LoginScreenTest,
    ::testing::Values(
        LoginCase{"first_challenge", SessionAuthenticationStatus::required, 1, false, kNone, kNone},
        LoginCase{"first_challenge_older_server", SessionAuthenticationStatus::required, 1, true,
                  OrvixVersionCompatibility::titleForError(base::Error{"Compat", 2, "The server is older.", {}}),
                  std::string("The server is older.")},
        LoginCase{"second_challenge", SessionAuthenticationStatus::required, 2, true, std::string("Error"),
                  std::string("Login incorrect")},
        LoginCase{"rejected", SessionAuthenticationStatus::rejected, 0, true, std::string("Error"),
                  std::string("Login incorrect")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppControllerTest, TheIdentityProvidersPageOpensOnce) {
    auto session = useSession();
    // Set before the status, since the change to oAuthRequired is what opens the address.
    session->setOAuthUrl(net::URL::parse("https://idp.example/authorize?state=1"));
    session->setAuthenticationStatus(SessionAuthenticationStatus::oAuthRequired);
    const auto opened = services->callsNamed("openURL");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(urlText(opened[0].arguments["url"]), "https://idp.example/authorize?state=1");
}

TEST_F(AppControllerTest, AnIncompatibleServerEndsOnlyASignedInSession) {
    auto session = useSession();
    session->setAuthenticationStatus(SessionAuthenticationStatus::pending);
    session->setCompatibilityStatus(VersionCompatibilityStatus::incompatible);
    // The notification is delivered by hand so that the same incompatible status can be judged
    // twice, first while signing in is pending and then after it was accepted. Only the
    // authentication status differs between the two calls.
    controller->observeValueForKeyPath(SessionControllerCompatibilityStatusKey, *session);
    EXPECT_EQ(controller->sessionController(), session) << "still signing in: nothing changes";

    session->setAuthenticationStatus(SessionAuthenticationStatus::accepted);
    controller->observeValueForKeyPath(SessionControllerCompatibilityStatusKey, *session);
    EXPECT_EQ(controller->sessionController(), nullptr);
    // The controller has let go of the session by now; it can still be examined because the test
    // holds its own pointer to the session controller.
    EXPECT_EQ(session->session()->sessionState(), SessionState::ended);
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvixServerSelectionViewController>(presented()));
}

// ---- set-up from the configuration

struct SetupCase {
    const char* name;
    // What the server sent as its logout timer; no value means it sent none.
    std::optional<double> timer;
    // Result of the configuration request, where 0 is success. With any other value used here the
    // timer is not trusted: 1800 with status 1 still gives the application default.
    std::int64_t status;
    bool launchedFromURL;
    bool launchedFromCollaboration;
    // Restriction already on the session before the set-up, as opposed to the next field, which is
    // the rule that arrives with the server's configuration.
    bool restrictedBefore;
    bool restrictedURLLaunch;
    double expectedSeconds;  // NaN: the application default
    // Expected outcome for the search: restricted in the bar and, at the same time, no longer
    // allowed on the session.
    bool restricted;
};

class SessionSetupTest : public AppControllerTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SessionSetupTest, IdleTimeoutAndRestrictedMode) {
    const SetupCase& c = GetParam();
    auto session = useSession()->session();
    // All of the session's flags are set before the set-up, which reads them to decide on the
    // restricted mode and the state of the bar.
    session->setLaunchedFromURL(c.launchedFromURL);
    session->setLaunchedFromCollaborationURL(c.launchedFromCollaboration);
    session->setRestrictedMode(c.restrictedBefore);
    // Starts as allowed so that a restricted case has to switch it off; a set-up that left the
    // flag alone would fail there.
    session->setAllowSearch(true);
    auto configuration = StudyBrowserConfiguration::create();
    configuration->setInactivityLogoutTimer(c.timer);
    configuration->setRestrictedURLLaunchMode(c.restrictedURLLaunch);
    // Starting from the participant's state tests both outcomes. An ordinary session has to be
    // moved to normal, whereas a collaboration session has to be left as it is.
    controller->mainNavigationItemController()->setNavigationState(OrvixNavigationStateCollaborationParticipant);

    controller->setupSessionWithSession(session, configuration, c.status);

    const bool fromServer = !std::isnan(c.expectedSeconds);
    const double expected = fromServer ? c.expectedSeconds : AppConfiguration::sharedAppConfiguration()->clientIdleTimeout();
    // One entry exactly: the set-up applies either the server's value or the default, never one
    // after the other.
    EXPECT_EQ(idleTimeouts(), std::vector<double>{expected});
    EXPECT_EQ(linesWith(fromServer ? "Load Studybrowser did finish: setting idleTimeout to server value"
                                   : "Load Studybrowser did finish: setting idleTimeout to app default"),
              1u);
    EXPECT_EQ(imageExchangeRequests, 1);
    EXPECT_EQ(controller->mainNavigationItemController()->searchIsRestricted(), c.restricted);
    EXPECT_EQ(session->allowSearch(), !c.restricted);
    EXPECT_EQ(controller->mainNavigationItemController()->navigationState(),
              c.launchedFromCollaboration ? OrvixNavigationStateCollaborationParticipant : OrvixNavigationStateNormal)
        << "a participant keeps the participant's bar";
}

// A timer is used only if the request succeeded and the number is finite and not negative. The
// search is restricted for a collaboration, or for a URL launch when the session was already
// restricted or the configuration asks for it. A server picked from the list ignores the
// configuration's rule: with restrictedURLLaunch true but launchedFromURL false the result is
// unrestricted.
INSTANTIATE_TEST_SUITE_P(
    Configurations, SessionSetupTest,
    ::testing::Values(
        SetupCase{"server_timer", 1800, 0, false, false, false, false, 1800, false},
        SetupCase{"no_timer", std::nullopt, 0, false, false, false, false, kNaN, false},
        SetupCase{"timer_not_a_number", kNaN, 0, false, false, false, false, kNaN, false},
        SetupCase{"negative_timer", -60, 0, false, false, false, false, kNaN, false},
        SetupCase{"infinite_timer", std::numeric_limits<double>::infinity(), 0, false, false, false, false, kNaN, false},
        SetupCase{"failed_request", 1800, 1, false, false, false, false, kNaN, false},
        SetupCase{"url_launch_restricted_by_server", 1800, 0, true, false, false, true, 1800, true},
        SetupCase{"url_launch_already_restricted", 1800, 0, true, false, true, false, 1800, true},
        SetupCase{"url_launch_free", 1800, 0, true, false, false, false, 1800, false},
        SetupCase{"server_selection_ignores_the_url_rule", 1800, 0, false, false, false, true, 1800, false},
        SetupCase{"collaboration_always_restricted", 1800, 0, false, true, false, false, 1800, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks only that the bad value is reported. That the default then applies is covered by the
// negative_timer case above.
TEST_F(AppControllerTest, ANegativeServerTimerIsLoggedAndTheDefaultApplies) {
    auto session = useSession()->session();
    auto configuration = StudyBrowserConfiguration::create();
    configuration->setInactivityLogoutTimer(-5);
    controller->setupSessionWithSession(session, configuration, 0);
    EXPECT_EQ(linesWith("The server's logout timer is not a usable number of seconds"), 1u);
}

TEST_F(AppControllerTest, ImageExchangeEntriesNeedATextNameAndATextId) {
    auto session = useSession()->session();
    // Only the first and last of the seven entries are kept. A numeric id of 7 is not turned into
    // the text "7", entries that are no dictionaries are skipped without stopping the rest, and an
    // unknown key such as "extra" does no harm.
    const base::Array configuration = {
        base::Dictionary{{"id", "a"}, {"name", "Alpha"}},
        base::Dictionary{{"name", "No id"}},
        base::Dictionary{{"id", 7}, {"name", "Numeric id"}},
        base::Dictionary{{"id", "c"}, {"name", 3}},
        base::Value("not a dictionary"),
        base::Array{base::Value("a"), base::Value("b")},
        base::Dictionary{{"id", "b"}, {"name", "Beta"}, {"extra", true}},
    };
    controller->processOperationResult({{"ImageExchangeConfig", configuration}});
    const auto& server = session->server();
    // Actions and names are two parallel lists, so a skipped entry must be missing from both. If
    // "No id" had left its name behind, "Beta" would no longer stand beside the id "b".
    ASSERT_EQ(server->imageExchangeActions().size(), 2u);
    EXPECT_EQ(server->imageExchangeActions()[0].textValue(), "a");
    EXPECT_EQ(server->imageExchangeActions()[1].textValue(), "b");
    EXPECT_EQ(server->imageExchangeNames(), (std::vector<std::string>{"Alpha", "Beta"}));

    // A new result replaces the earlier lists instead of adding to them, so an empty one leaves
    // nothing of the two entries above.
    controller->processOperationResult({{"ImageExchangeConfig", base::Array{}}});
    EXPECT_TRUE(server->imageExchangeActions().empty());
    EXPECT_TRUE(server->imageExchangeNames().empty());
}

// ---- the configuration's start of the session's screens

ServerInfo::Ref compatibleServerInfo() {
    // Makes server information that passes the compatibility check. A server without any counts as
    // incompatible, and the session's screens would then not be started.
    auto info = ServerInfo::create();
    info->setPluginNames({"imageviewer"});
    info->setProtocolVersion(Version::versionFromString("4.1.0"));
    return info;
}

struct StartCase {
    const char* name;
    const char* launchURL;  // none: a server picked from the list
    // Set on the session separately from the launch URL, since the two are independent properties
    // there.
    bool collaboration;
    bool accepted;          // "Authentication Accepted" is logged
    // Expects both the log line about the participant's collaboration and the participant's state
    // of the bar.
    bool participant;
};

class ConfigurationStartTest : public AppControllerTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ConfigurationStartTest, ByLaunchMode) {
    const StartCase& c = GetParam();
    auto session = useSession()->session();
    // Needed before the result is processed, because compatibility is judged at that point.
    session->server()->setServerInfo(compatibleServerInfo());
    if (c.launchURL) session->setLaunchURL(net::URL::parse(c.launchURL));
    session->setLaunchedFromCollaborationURL(c.collaboration);
    // Puts a screen on display first, so the configuration arrives while something is already
    // presented and not over an empty navigation controller.
    controller->presentViewController(ui::ViewController::create());

    auto configuration = StudyBrowserConfiguration::create();
    // The same entry point a finished operation uses: the result is keyed by the operation's name,
    // and the inner dictionary carries the status and the configuration object.
    controller->processOperationResult(
        {{"StudyBrowserDefaults", base::Dictionary{{"Status", 0}, {"StudyBrowserConfiguration", configuration}}}});

    EXPECT_EQ(controller->studyBrowserConfiguration(), configuration);
    EXPECT_EQ(imageExchangeRequests, 2) << "asked once by the set-up and once more";
    EXPECT_EQ(linesWith("INFO Authentication Accepted"), c.accepted ? 1u : 0u);
    EXPECT_EQ(linesWith("INFO Starting participant collaboration..."), c.participant ? 1u : 0u);
    EXPECT_EQ(controller->mainNavigationItemController()->navigationState(),
              c.participant ? OrvixNavigationStateCollaborationParticipant : OrvixNavigationStateNormal);
}

// The first four cases differ only in the launch URL and all end as an ordinary accepted session,
// including a path with no meaning of its own ("elsewhere"). Only the collaboration case skips
// that log line and starts as a participant.
INSTANTIATE_TEST_SUITE_P(
    Modes, ConfigurationStartTest,
    ::testing::Values(StartCase{"server_list", nullptr, false, true, false},
                      StartCase{"add_server", "orvix://x/addserver", false, true, false},
                      StartCase{"image_viewer", "orvix://x/imageviewer", false, true, false},
                      StartCase{"redirect", "orvix://x/elsewhere?x=1", false, true, false},
                      StartCase{"collaboration", "orvix://x/zentile/share/T", true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppControllerTest, AnIncompatibleServersConfigurationOpensNoScreens) {
    auto session = useSession()->session();  // no server information: incompatible
    // The result carries a failed status and no configuration object, so the set-up has to manage
    // without one.
    controller->processOperationResult({{"StudyBrowserDefaults", base::Dictionary{{"Status", 1}}}});
    EXPECT_EQ(linesWith("INFO Authentication Accepted"), 0u);
    // The session is still set up although no screens open: the two requests are made and the idle
    // timeout falls back to the default.
    EXPECT_EQ(imageExchangeRequests, 2);
    EXPECT_EQ(idleTimeouts(), std::vector<double>{AppConfiguration::sharedAppConfiguration()->clientIdleTimeout()});
}

TEST_F(AppControllerTest, ConfigurationsThatArriveAfterTheSessionEndedChangeNothing) {
    auto session = useSession()->session();
    controller->clearViewAndWorkflowControllers();
    // Clearing the session sets an idle timeout of its own, so the comparison is with the list as
    // it stands now and not with an empty one.
    const auto timeoutsBefore = idleTimeouts();
    controller->processOperationResult(
        {{"StudyBrowserDefaults",
          base::Dictionary{{"Status", 0}, {"StudyBrowserConfiguration", StudyBrowserConfiguration::create()}}}});
    controller->processOperationResult({{"ImageExchangeConfig", base::Array{base::Dictionary{{"id", "a"}, {"name", "A"}}}}});
    EXPECT_EQ(idleTimeouts(), timeoutsBefore) << "no idle timeout for a session that is over";
    // Zero, where a live session would have made two requests: the late result is dropped before
    // the set-up.
    EXPECT_EQ(imageExchangeRequests, 0);
    EXPECT_EQ(linesWith("INFO Authentication Accepted"), 0u);
    // The test still holds the ended session and with it the server, where entries accepted too
    // late would show up.
    EXPECT_TRUE(session->server()->imageExchangeActions().empty());
}

TEST_F(AppControllerTest, TheOlderServerAlertFollowsOneSecondLater) {
    // Installed before the configuration is processed, so that the alert's delay is scheduled on
    // this clock and passes only through advance, without real waiting.
    auto clock = state.installVirtualClock();
    auto session = useSession()->session();
    session->server()->setServerInfo(compatibleServerInfo());
    // Asks for the alert to be held back; the one-second delay below depends on this flag.
    session->server()->versionCompatibility()->setDelayBrackwellOlderServerAlert(true);
    controller->processOperationResult(
        {{"StudyBrowserDefaults",
          base::Dictionary{{"Status", 0}, {"StudyBrowserConfiguration", StudyBrowserConfiguration::create()}}}});
    // Over the search panel, which the start of the session showed.
    auto onTop = [&] {
        // Follows the chain of presented screens to its end. presented() would stop at the search
        // panel and miss the alert above it.
        std::shared_ptr<ui::ViewController> top = controller->orvixMainNavigationController();
        while (auto next = top->presentedViewController()) top = next;
        return top;
    };
    auto olderServerAlert = [&] {
        // The cast gives null for a screen that is no alert, so the title is read only when there
        // is one.
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(onTop());
        return alert && alert->alertTitle() == "Warning: Older Server";
    };
    // Brackets the delay: nothing at 0.9 seconds, and the alert at 0.9 + 0.2 = 1.1 seconds.
    ScopedUiState::advance(clock, 0.9);
    EXPECT_FALSE(olderServerAlert());
    ScopedUiState::advance(clock, 0.2);
    ASSERT_TRUE(olderServerAlert());
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(onTop());
    EXPECT_EQ(alert->message(), "The server is older than this mobile client. Some client functionality may be unavailable.");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->style(), ui::AlertActionStyle::Cancel);
}

// ---- the session's end

TEST_F(AppControllerTest, ClearingEndsEverythingOfTheSession) {
    // The session controller and the session are kept here because the controller drops both;
    // their final state can only be read through these pointers.
    auto sessionController = useSession();
    auto session = sessionController->session();
    session->setReturnURL(net::URL::parse("https://portal.example/back"));
    auto imaging = controller->imagingServiceController();
    ASSERT_TRUE(imaging) << "made on first access for the session";
    const auto service = OrvixOperationService::getSharedInstance();
    controller->mainNavigationItemController()->setNavigationState(OrvixNavigationStateCollaborationHost);

    controller->performAction({{WorkflowActionTypeKey, 23}});

    EXPECT_EQ(session->sessionState(), SessionState::ended);
    EXPECT_EQ(controller->sessionController(), nullptr);
    // Read through the const object on purpose: the ordinary access makes an imaging controller
    // when there is none, which would hide whether the old one was dropped.
    EXPECT_FALSE(std::as_const(*controller->appWorkflowController()).imagingServiceController());
    EXPECT_NE(OrvixOperationService::getSharedInstance(), service) << "a new operation service";
    // The end of the session sets the timeout to 0, and does so once.
    EXPECT_EQ(idleTimeouts(), std::vector<double>{0});
    EXPECT_EQ(services->callsNamed("clearThumbnailCache").size(), 1u);
    const auto opened = services->callsNamed("openURL");
    ASSERT_EQ(opened.size(), 1u) << "the return URL, once";
    EXPECT_EQ(urlText(opened[0].arguments["url"]), "https://portal.example/back");
    EXPECT_EQ(controller->mainNavigationItemController()->navigationState(), OrvixNavigationStateNormal);
    EXPECT_TRUE(controller->orvixMainNavigationController()->isToolbarHidden());

    // A status change of the old controller reaches nobody any more.
    sessionController->setAuthenticationStatus(SessionAuthenticationStatus::rejected);
    // For an observed session this status brings up the sign-in screen with "Login incorrect", so
    // an empty display proves that the observation has ended.
    EXPECT_EQ(presented(), nullptr);
}

TEST_F(AppControllerTest, ReturnCancelAndEndSessionAllClearAndShowTheServerSelection) {
    // One controller goes through all three actions, each with a fresh session, which also shows
    // that a new session can be set up after a clearing.
    for (std::int64_t value : {11, 12, 13}) {
        auto session = useSession()->session();
        controller->performAction({{WorkflowActionTypeKey, value}});
        EXPECT_EQ(session->sessionState(), SessionState::ended) << value;
        EXPECT_EQ(controller->sessionController(), nullptr) << value;
        EXPECT_TRUE(std::dynamic_pointer_cast<OrvixServerSelectionViewController>(presented())) << value;
    }
}

TEST_F(AppControllerTest, PickingAnotherServerEndsTheOldSessionAndKeepsTheServerSelectionWorking) {
    auto first = useSession()->session();
    controller->showServerSelection();
    auto selection = std::dynamic_pointer_cast<OrvixServerSelectionViewController>(presented());
    ASSERT_TRUE(selection && selection->delegate());
    auto entry = ServerEntry::create();
    entry->setServerName("Other");
    // A loopback address, so that any attempt to connect stays on this machine.
    entry->setServerAddress("127.0.0.1:1");
    // The entry is held as a pointer to the base class first, the form in which the action's value
    // carries an object.
    std::shared_ptr<base::Object> object = entry;
    controller->performAction({{WorkflowActionTypeKey, 2}, {"ServerEntry", base::Value(std::move(object))}});
    EXPECT_EQ(first->sessionState(), SessionState::ended) << "no session is left behind";
    ASSERT_TRUE(controller->sessionController());
    EXPECT_EQ(controller->sessionController()->session()->server()->name().value_or(""), "Other");
    // The same screen object, not a newly made one: the old session is cleared underneath it while
    // the server selection stays up.
    EXPECT_EQ(presented(), selection);
    EXPECT_TRUE(selection->delegate()) << "the screen still on display still reaches its workflow controller";
}

TEST_F(AppControllerTest, AnAlertActionEndsTheSessionAsItShowsAndOKShowsTheStartupScreen) {
    auto session = useSession()->session();
    controller->performAction({{WorkflowActionTypeKey, 21},
                               {AlertTagKey, 3},
                               {AlertTitleKey, "Connection Error"},
                               {AlertMessageKey, "The server went away."}});
    // Neither the alert nor the end of the session may happen inside performAction; both belong to
    // the later pass.
    EXPECT_EQ(presented(), nullptr) << "queued to a later pass of the run loop";
    EXPECT_EQ(session->sessionState(), SessionState::active);
    std::shared_ptr<ui::AlertController> alert;
    // The condition also stores the alert it finds, so the checks below use the object that ended
    // the wait.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return (alert = std::dynamic_pointer_cast<ui::AlertController>(presented())) != nullptr; }, kPatience));
    EXPECT_EQ(alert->alertTitle(), "Connection Error");
    EXPECT_EQ(alert->message(), "The server went away.");
    EXPECT_EQ(session->sessionState(), SessionState::ended) << "before OK";
    EXPECT_EQ(controller->sessionController(), nullptr);

    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "OK");
    // Runs what pressing the button would run. The startup screen is expected only from here on,
    // although the session ended when the alert appeared.
    alert->actions()[0]->callHandler();
    EXPECT_EQ(linesWith("INFO Showing startup screen..."), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<OrvixServerSelectionViewController>(presented()));
}

TEST_F(AppControllerTest, AFailedURLLaunchClearsAndShowsTheStartupScreen) {
    auto session = useSession()->session();
    controller->cleanUpFailedImageViewerURLLaunch();
    EXPECT_EQ(session->sessionState(), SessionState::ended);
    // A single line, so the startup screen is shown once and not again by the clearing itself.
    EXPECT_EQ(linesWith("INFO Showing startup screen..."), 1u);
}

TEST_F(AppControllerTest, PushesHappenInALaterPass) {
    auto screen = ui::ViewController::create();
    controller->pushViewControllerUsingMainThread(screen);
    const auto& navigation = controller->orvixMainNavigationController();
    // Still only the root screen directly after the call. The size grows to 2 once the run loop
    // has worked through the queue.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return navigation->viewControllers().size() == 2; }, kPatience));
    EXPECT_EQ(navigation->viewControllers().back(), screen);
}

TEST_F(AppControllerTest, TheBarHasItsThreeButtonsAndTheInterfaceTurnsUnlessTheImagingSessionLoads) {
    const auto& item = controller->orvixMainNavigationController()->navigationBar()->topItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "Orvix");
    ASSERT_EQ(item->leftBarButtonItems().size(), 2u);
    EXPECT_TRUE(item->leftBarButtonItems()[0]->image()) << "the study browser's picture";
    EXPECT_EQ(item->leftBarButtonItems()[1]->systemItem(), ui::BarButtonSystemItem::Search);
    ASSERT_EQ(item->rightBarButtonItems().size(), 1u);
    EXPECT_TRUE(item->rightBarButtonItems()[0]->image()) << "the menu's picture";
    // Only the case without an imaging session is checked here; turning is then allowed.
    EXPECT_TRUE(controller->appWorkflowController()->shouldAutorotate()) << "no imaging session";
}

// Before anyone signed in the bar's study-browser and search buttons lead nowhere (there is no session to browse or
// search), so only the menu is usable; its help shows over the server selection and closes back to it. A session
// set up enables them, and its end disables them again.
TEST_F(AppControllerTest, BeforeSignInOnlyTheMenuIsUsableAndTheHelpClosesBackToTheServerSelection) {
    const auto& item = controller->orvixMainNavigationController()->navigationBar()->topItem();
    ASSERT_TRUE(item);
    // Reads the buttons afresh on each call, left side first, so the order is study browser,
    // search, menu.
    auto usable = [&] {
        std::vector<bool> enabled;
        for (const auto& button : item->leftBarButtonItems()) enabled.push_back(button->isEnabled());
        for (const auto& button : item->rightBarButtonItems()) enabled.push_back(button->isEnabled());
        return enabled;
    };
    const std::vector<bool> menuOnly = {false, false, true}, all = {true, true, true};
    EXPECT_EQ(usable(), menuOnly) << "at start-up";

    controller->showServerSelection();
    const auto selection = presented();
    ASSERT_TRUE(selection);
    controller->performAction({{WorkflowActionTypeKey, WorkflowActionShowHelp}});
    const auto help = selection->presentedViewController();
    ASSERT_TRUE(help) << "the help goes over the server selection";
    // The help is presented by the server selection and not by the navigation controller, so the
    // first level stays unchanged.
    EXPECT_EQ(presented(), selection);
    // Names the help as the screen to close. Only that one may go: without the server selection
    // beneath it, a user who has not signed in could not go on.
    controller->dismissPresentedViewController(*help);
    EXPECT_EQ(presented(), selection) << "closing the help left no way on";
    EXPECT_FALSE(selection->presentedViewController());

    // The buttons are looked at after the set-up with a configuration, not after the mere creation
    // of the session.
    auto session = useSession()->session();
    controller->setupSessionWithSession(session, StudyBrowserConfiguration::create(), 0);
    EXPECT_EQ(usable(), all) << "signed in";
    controller->clearViewAndWorkflowControllers();
    EXPECT_EQ(usable(), menuOnly) << "after the session ended";
}

}  // namespace
}  // namespace orvixtest
