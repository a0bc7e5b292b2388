// The launch-URL controller's decisions with a recording delegate and real session controllers that never reach a
// server: which parameters allow which launch, what counts as an identity provider's return and when one is taken,
// the order of a new session's actions, and where a checked launch goes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixAppWorkflowController.h"
#include "Orvix/Shell/OrvixURLLaunchController.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URL.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest {
namespace {

using Status = SessionAuthenticationStatus;

// Follows a link from handleLaunchUrl through the confirmations, which the test answers itself, to
// the actions the delegate receives. On the launch action RecordingDelegate makes a session
// controller and hands it to the launcher before performAction returns, so the launcher finds its
// new session at once. Tests of parameters and destinations skip that path: they install an
// unstarted session controller with current() and call isUrlValid or parseLaunchedURL on it. The
// launcher holds session controllers weakly, so the delegate or the fixture has to keep them
// alive. Links given to url() must parse, as the result is dereferenced unchecked.
net::URL url(const std::string& text) { return *net::URL::parse(text); }

// Stands in for the app workflow controller: records every action, and makes and keeps the session controller of
// URLLaunchActionLaunchURL as that controller does. It may drop its session controller on the clear action, as the app
// controller's clear makes the workflow controller do.
class RecordingDelegate : public TovPresentedViewControllerDelegate {
public:
    // Answers respondsToPerformAction. With false the launcher is expected to send nothing, so no
    // session controller gets made either.
    bool takesActions = true;
    bool dropsSessionOnClear = true;
    // Weak and locked at use, so that the delegate does not keep alive the launcher it is set on.
    std::weak_ptr<OrvixURLLaunchController> launcher;
    // The owning reference to the session controller made last. The launcher's own is weak, so
    // resetting this one can leave the launcher without a session.
    SessionController::Ref held;
    std::vector<base::Dictionary> actions;

    void dismissPresentedViewController(ui::ViewController&) override {}
    bool respondsToPerformAction() const override { return takesActions; }
    // The action is recorded before it is acted on, so the list keeps the order of sending even
    // where handling it changes the session. A missing type key reads as -1, which lets a workflow
    // action pass the first test and reach the second.
    void performAction(const base::Dictionary& action) override {
        actions.push_back(action);
        if (action[URLLaunchActionTypeKey].integerValue(-1) == URLLaunchActionLaunchURL) {
            held = SessionController::create(url(action[LaunchURLActionKey].url()->absoluteString), true);
            held->session()->setLogoutWhenSessionEnds(false);
            // Done while the launcher is still inside its own call to performAction: it looks for
            // the new controller as soon as this returns.
            if (auto controller = launcher.lock()) controller->setSessionController(held);
        } else if (action[WorkflowActionTypeKey].integerValue(-1) == WorkflowActionClearControllers && dropsSessionOnClear) {
            held.reset();
        }
    }
    // "W23", "W22:0", "L2", "L1", "L0": the kinds of the actions in order.
    std::vector<std::string> kinds() const {
        // The workflow key is looked for first, and a navigation state is added only where the
        // action has one. Type 22 with state 0 gives "W22:0", type 23 without a state gives "W23",
        // and launch type 2 gives "L2".
        std::vector<std::string> out;
        for (const auto& action : actions) {
            if (action.find(WorkflowActionTypeKey)) {
                std::string kind = "W" + std::to_string(action[WorkflowActionTypeKey].integerValue(-1));
                if (const base::Value* state = action.find(NavigationStateActionKey))
                    kind += ":" + std::to_string(state->integerValue(-1));
                out.push_back(kind);
            } else {
                out.push_back("L" + std::to_string(action[URLLaunchActionTypeKey].integerValue(-1)));
            }
        }
        return out;
    }
};

class URLLaunchControllerTest : public ::testing::Test {
protected:
    // The configuration is written and any operation service left from before is destroyed before
    // the launcher is made, so that each test starts from an empty feature list. The delegate
    // knows its launcher before it can receive an action.
    void SetUp() override {
        configure({});
        OrvixOperationService::destroyInstance();
        launcher = OrvixURLLaunchController::create();
        delegate = std::make_shared<RecordingDelegate>();
        delegate->launcher = launcher;
        launcher->setDelegate(delegate);
    }
    // Ends the sessions from current() and the one the delegate still holds, without opening a
    // return URL. The delegate's may be null after a clear. The operation service goes last, after
    // the sessions have ended.
    void TearDown() override {
        for (const auto& controller : made) {
            controller->session()->setLogoutWhenSessionEnds(false);
            controller->endSessionOpenReturnURL(false);
        }
        if (delegate->held) delegate->held->endSessionOpenReturnURL(false);
        OrvixOperationService::destroyInstance();
    }
    // The set is the whole feature list, not an addition to it: an empty set writes an empty
    // array.
    void configure(const std::set<std::string>& features) {
        base::Array names(features.begin(), features.end());
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}, {"features", names}});
    }
    // A current session controller for the link, never started.
    SessionController::Ref current(const std::string& link, bool launched = true) {
        // The list in made owns the controller, since the launcher would not keep it alive.
        // Controllers pile up until TearDown: the parameter table below leaves 23 of them.
        auto controller = SessionController::create(url(link), launched);
        controller->session()->setLogoutWhenSessionEnds(false);
        made.push_back(controller);
        launcher->setSessionController(controller);
        return controller;
    }
    // Counts lines, not occurrences: a line with the text twice adds 1. The log grows during a
    // test, so tests that repeat a message compare with a count taken before.
    std::size_t linesWith(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : log.lines()) count += line.find(text) != std::string::npos;
        return count;
    }

    // Members are destroyed in reverse order, so the session controllers, the delegate and the
    // launcher go before the recording services, the log capture and the directories they may use.
    ScopedAppBundle bundle;
    ScopedDocumentsDirectory documents;
    LogCapture log;
    RecordingAppServices::Installation app = RecordingAppServices::install();
    OrvixURLLaunchController::Ref launcher;
    std::shared_ptr<RecordingDelegate> delegate;
    std::vector<SessionController::Ref> made;
};

// ---- the parameters a launch mode needs

TEST_F(URLLaunchControllerTest, ValidParametersByLaunchMode) {
    struct Case {
        const char* path;  // decides the launch mode
        // Optional, to tell a session without a parameter dictionary from one whose dictionary is
        // empty. Both are invalid.
        std::optional<base::Dictionary> parameters;
        bool valid;
    };
    const char* study = "/studylist";
    const char* viewer = "/imageviewer";
    // One accepted key with non-empty text is enough, so an empty PatientID beside a StudyDate
    // passes. A number such as 4711 does not count as text. FolderUUID opens a viewer or a series
    // list but not the study list, while PatientID opens only the study list. An unknown path
    // fails whatever its parameters are.
    const std::vector<Case> cases = {
        {study, base::Dictionary{{"StudyInstanceUID", "1.2"}}, true},
        {study, base::Dictionary{{"AccessionNumber", "A7"}}, true},
        {study, base::Dictionary{{"PatientID", "P1"}}, true},
        {study, base::Dictionary{{"PatientName", "Doe"}}, true},
        {study, base::Dictionary{{"ReferringPhysician", "Roe"}}, true},
        {study, base::Dictionary{{"StudyDate", "20250101"}}, true},
        {study, base::Dictionary{{"StudyDescription", "CT"}}, true},
        {study, base::Dictionary{{"FolderUUID", "f-1"}}, false},
        {study, base::Dictionary{{"PatientID", ""}}, false},
        {study, base::Dictionary{{"PatientID", 4711}}, false},
        {study, base::Dictionary{{"PatientID", ""}, {"StudyDate", "20250101"}}, true},
        {study, base::Dictionary{}, false},
        {study, std::nullopt, false},
        {viewer, base::Dictionary{{"AccessionNumber", "A7"}}, true},
        {viewer, base::Dictionary{{"StudyInstanceUID", "1.2"}}, true},
        {viewer, base::Dictionary{{"FolderUUID", "f-1"}}, true},
        {viewer, base::Dictionary{{"PatientID", "P1"}}, false},
        {viewer, base::Dictionary{{"StudyInstanceUID", ""}}, false},
        {viewer, base::Dictionary{{"StudyInstanceUID", 12}}, false},
        {"/serieslist", base::Dictionary{{"FolderUUID", "f-1"}}, true},
        {"/serieslist", base::Dictionary{{"PatientName", "Doe"}}, false},
        {"/addserver", base::Dictionary{{"AccessionNumber", "A7"}}, true},
        {"/nowhere", base::Dictionary{{"StudyInstanceUID", "1.2"}, {"PatientID", "P1"}}, false},
    };
    for (const auto& c : cases) {
        // The path gives the launch mode, and x is no key that any mode accepts. The next line
        // then replaces the parameters read from the link, so only the case's dictionary decides.
        auto controller = current(std::string("orvix://127.0.0.1:1") + c.path + "?x=1");
        controller->session()->setMutableURLParameters(c.parameters);
        EXPECT_EQ(launcher->isUrlValid(), c.valid)
            << c.path << " " << (c.parameters ? base::Value(*c.parameters).description() : "no dictionary");
    }
    launcher->setSessionController({});
    EXPECT_FALSE(launcher->isUrlValid()) << "without a session controller";
}

// ---- the identity provider's return

TEST_F(URLLaunchControllerTest, AnIdentityProvidersReturnIsTakenOnlyByASignInThatAwaitsIt) {
    // The number of the value goes into the failure messages: 0 awaits the return, 1 signs in some
    // other way, 2 has no session at all.
    enum class Current { awaitingOAuth, signingInOtherwise, none };
    struct Case {
        const char* query;
        bool redirect;
    };
    // A return needs both a code and a state, in either order. With one of them missing the link
    // is an ordinary launch.
    const std::vector<Case> queries = {
        {"?code=1&state=2", true},
        {"?state=2&code=1", true},
        {"?zipcode=1&state=2", true},
        {"?code=1", false},
        {"?state=2", false},
        {"", false},
    };
    for (const auto current_ : {Current::awaitingOAuth, Current::signingInOtherwise, Current::none}) {
        for (const auto& c : queries) {
            // A return for another host than the current session's, so that the session controller, once handed
            // it, refuses it and says so.
            const net::URL link = url(std::string("orvix://127.0.0.9:7/studylist") + c.query);
            EXPECT_EQ(OrvixURLLaunchController::isOAuthRedirect(link), c.redirect) << c.query;
            // Each of the 18 combinations starts without actions or a session. An ordinary link in
            // the pass before left the delegate holding a started session, which is ended before
            // it is let go.
            delegate->actions.clear();
            if (delegate->held) delegate->held->endSessionOpenReturnURL(false);
            delegate->held.reset();
            launcher->setSessionController({});
            SessionController::Ref controller;
            if (current_ != Current::none) {
                controller = current("http://127.0.0.1:1", false);
                controller->setAuthenticationStatus(current_ == Current::awaitingOAuth ? Status::oAuthRequired
                                                                                     : Status::required);
            }
            // Both messages come up again in later passes, so the checks below look for one line
            // more than these counts, not for a total.
            const auto handedOver = linesWith("OAuth return address refused");
            const auto refused = linesWith("An identity provider's return that no sign-in awaits was refused (host 127.0.0.9)");
            const bool taken = launcher->handleLaunchUrl(link);
            const std::string what = std::string(c.query) + " current " + std::to_string(static_cast<int>(current_));
            // An ordinary link takes the same course whatever the current sign-in is: one question
            // about the server, then the actions of a new session, the clear first.
            if (!c.redirect) {
                EXPECT_TRUE(taken) << what;
                EXPECT_TRUE(delegate->actions.empty()) << what << ": nothing before the server is agreed to";
                ASSERT_TRUE(app->answerConfirmation(true)) << what;
                ASSERT_FALSE(delegate->kinds().empty()) << what;
                EXPECT_EQ(delegate->kinds().front(), "W23") << what << ": a new session";
            } else if (current_ == Current::awaitingOAuth) {
                EXPECT_TRUE(taken) << what;
                EXPECT_TRUE(delegate->actions.empty()) << what;
                EXPECT_EQ(linesWith("OAuth return address refused"), handedOver + 1) << what << ": handed to the sign-in";
            } else {
                EXPECT_FALSE(taken) << what;
                EXPECT_TRUE(delegate->actions.empty()) << what << ": no session is made for the return's host";
                EXPECT_EQ(linesWith("OAuth return address refused"), handedOver) << what;
                EXPECT_EQ(linesWith("An identity provider's return that no sign-in awaits was refused (host 127.0.0.9)"),
                          refused + 1)
                    << what;
                // Without a current session both sides are null, so this also shows that the
                // refused return made none.
                EXPECT_EQ(launcher->sessionController(), controller) << what << ": the current one stays";
            }
            // Looks through the whole log after each pass, ordinary links included. The text is
            // also part of "zipcode=1", so that query is covered as well.
            for (const auto& line : log.lines())
                ASSERT_EQ(line.find("code=1"), std::string::npos) << "the return's query reached the log: " << line;
        }
    }
}

// ---- a new session

TEST_F(URLLaunchControllerTest, ANewSessionClearsRestrictsMakesItsControllerAndStartsIt) {
    struct Case {
        bool currentIsCollaboration;
        bool dropsSessionOnClear;
        const char* navigationState;
    };
    // The state is 1 only if a collaboration session is still there after the clear. The last case
    // shows that a session that merely survives the clear is not enough: it must be a
    // collaboration one.
    const std::vector<Case> cases = {
        {false, true, "W22:0"},
        {true, true, "W22:0"},  // the clear took the collaboration session with it
        {true, false, "W22:1"},
        {false, false, "W22:0"},
    };
    for (const auto& c : cases) {
        delegate->actions.clear();
        delegate->dropsSessionOnClear = c.dropsSessionOnClear;
        // The current session is the delegate's own, so that only the delegate holds it.
        delegate->held = SessionController::create(
            url(c.currentIsCollaboration ? "orvix://127.0.0.1:1/zentile/share/T0K3N?x=1" : "orvix://127.0.0.1:1/studylist?x=1"),
            true);
        delegate->held->session()->setLogoutWhenSessionEnds(false);
        launcher->setSessionController(delegate->held);
        const std::string link = "orvix://127.0.0.1:2/studylist?PatientID=P1";
        EXPECT_TRUE(launcher->handleLaunchUrl(url(link)));
        // A launch to a server not in the list asks first; nothing is cleared before the answer.
        EXPECT_TRUE(delegate->actions.empty());
        ASSERT_EQ(app->pendingConfirmations(), 1u);
        ASSERT_TRUE(app->answerConfirmation(true));
        // The order matters: the old session is cleared first, then the navigation state is sent,
        // and only then is the new controller made. With the launch action first, the clear would
        // take the new session with it.
        EXPECT_EQ(delegate->kinds(), (std::vector<std::string>{"W23", c.navigationState, "L2"}));
        ASSERT_EQ(delegate->actions.size(), 3u);
        EXPECT_EQ(delegate->actions[2][LaunchURLActionKey].url()->absoluteString, link);
        // The new controller is the launcher's, and was started with the answer: it asks nothing again.
        auto made = launcher->sessionController();
        // This local hides the fixture's list of the same name. The controller belongs to the
        // delegate, so TearDown ends it through held.
        ASSERT_TRUE(made);
        EXPECT_EQ(made, delegate->held);
        EXPECT_EQ(made->session()->launchURL()->absoluteString(), link);
        EXPECT_TRUE(made->isContacting()) << "startSession was called";
        EXPECT_EQ(app->pendingConfirmations(), 0u);
        // Gives anything posted to the main loop a pass before the next case replaces the
        // delegate's session controller.
        base::RunLoop::main().runOnce();
    }
}

TEST_F(URLLaunchControllerTest, RestrictionsComeFromTheFeatureAndACollaborationLinkNeverSearches) {
    struct Case {
        bool feature;
        const char* link;
        bool restricted;
        bool allowSearch;
    };
    // Restriction follows the feature alone. Search needs both the feature off and a link that is
    // no collaboration, so only the first of the four cases allows it.
    const std::vector<Case> cases = {
        {false, "orvix://127.0.0.1:1/studylist?PatientID=P1", false, true},
        {true, "orvix://127.0.0.1:1/studylist?PatientID=P1", true, false},
        {false, "orvix://127.0.0.1:1/zentile/share/T0K3N?x=1", false, false},
        {true, "orvix://127.0.0.1:1/zentile/share/T0K3N?x=1", true, false},
    };
    for (const auto& c : cases) {
        // Written before the controller is made, because the session's restrictions are set while
        // it is being created and configured.
        configure(c.feature ? std::set<std::string>{AppFeatureRestrictedURLLaunchMode} : std::set<std::string>{});
        // Called directly, past handleLaunchUrl, so there is no confirmation to answer here.
        launcher->createAndConfigureSessionControllerWithURL(url(c.link));
        ASSERT_TRUE(launcher->sessionController()) << c.link;
        const auto& session = launcher->sessionController()->session();
        EXPECT_EQ(session->restrictedMode(), c.restricted) << c.link << " feature " << c.feature;
        EXPECT_EQ(session->allowSearch(), c.allowSearch) << c.link << " feature " << c.feature;
    }
}

TEST_F(URLLaunchControllerTest, ADelegateThatTakesNoActionsGetsNoneAndNoSessionStarts) {
    delegate->takesActions = false;
    // The link still counts as handled and its server is still asked about. That nobody takes
    // actions shows only after the answer.
    EXPECT_TRUE(launcher->handleLaunchUrl(url("orvix://127.0.0.1:1/studylist?PatientID=P1")));
    ASSERT_TRUE(app->answerConfirmation(true));  // the link's server
    EXPECT_TRUE(delegate->actions.empty());
    EXPECT_FALSE(launcher->sessionController());
    EXPECT_EQ(app->pendingConfirmations(), 0u);
    // The logged address stops at the path. The next check makes sure that the patient ID from the
    // query is nowhere in the log.
    EXPECT_EQ(linesWith("No session was made for the launch URL orvix://127.0.0.1:1/studylist"), 1u);
    EXPECT_EQ(linesWith("P1"), 0u);

    // Nor does a checked launch send anything.
    auto controller = current("orvix://127.0.0.1:1/studylist?PatientID=P1");
    launcher->parseLaunchedURL();
    EXPECT_TRUE(delegate->actions.empty());
    EXPECT_TRUE(app->callsNamed("endSessionWithTitle").empty());
}

TEST_F(URLLaunchControllerTest, TheRunningCollaborationLinkAgainOnlyClearsTheReturnURL) {
    const std::string link = "orvix://127.0.0.1:1/zentile/share/T0K3N?returnUrl=https%3A%2F%2Fportal.example%2Fback";
    auto controller = current(link);
    ASSERT_TRUE(controller->session()->returnURL());
    // A precondition of the test: if the two links did not count as the same collaboration, the
    // call below would take the path of a new session.
    ASSERT_TRUE(controller->isLaunchedFromSameCollaborationUrl(url(link)));
    EXPECT_TRUE(launcher->handleLaunchUrl(url(link)));
    EXPECT_FALSE(controller->session()->returnURL());
    EXPECT_TRUE(delegate->actions.empty());
    EXPECT_EQ(launcher->sessionController(), controller);
    // The controller from current() was never started, so a second start caused by the repeated
    // link would show here.
    EXPECT_FALSE(controller->isContacting());

    // Another link clears the return URL as well, and then starts its own session.
    auto other = current("orvix://127.0.0.1:1/studylist?returnUrl=https%3A%2F%2Fportal.example%2Fback");
    ASSERT_TRUE(other->session()->returnURL());
    EXPECT_TRUE(launcher->handleLaunchUrl(url("orvix://127.0.0.1:3/studylist?PatientID=P1")));
    // Checked before the question is answered: the old return URL goes when the link arrives, not
    // when the user agrees to it.
    EXPECT_FALSE(other->session()->returnURL());
    ASSERT_TRUE(app->answerConfirmation(true));
    EXPECT_EQ(delegate->kinds().front(), "W23");
}

TEST_F(URLLaunchControllerTest, WithASessionSignedInNothingEndsBeforeTheUserAgreesToEndItAndToTheLink) {
    struct Case {
        const char* what;
        // The length is also the number of questions expected: a declined first question must not
        // be followed by a second.
        std::vector<bool> answers;  // to "End Session?", then to the link's "Connect to Server?"
        bool started;
    };
    const std::vector<Case> cases = {
        {"ending declined", {false}, false},
        {"ending agreed, the link's server declined", {true, false}, false},
        {"both agreed", {true, true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        delegate->actions.clear();
        app->clearCalls();
        delegate->held = SessionController::create(url("http://127.0.0.1:1"), false);
        delegate->held->session()->setLogoutWhenSessionEnds(false);
        // An accepted sign-in is what brings up the question about ending the session. The earlier
        // tests have sessions that are not signed in, and there only the server is asked about.
        delegate->held->setAuthenticationStatus(Status::accepted);
        // A second owner beside the delegate, whose reference goes with the clear action. It keeps
        // the old controller for the comparisons below and for ending it.
        auto running = delegate->held;
        launcher->setSessionController(running);
        const std::string link = "orvix://127.0.0.1:2/studylist?PatientID=P1";
        EXPECT_TRUE(launcher->handleLaunchUrl(url(link)));
        std::vector<std::string> titles;
        for (const bool answer : c.answers) {
            ASSERT_EQ(app->pendingConfirmations(), 1u);
            // Exactly one question is pending at this point, so the last recorded call is the one
            // about to be answered.
            titles.push_back(app->callsNamed("showConfirmationAlert").back().arguments["title"].textValue());
            EXPECT_TRUE(delegate->actions.empty()) << "nothing before " << titles.back() << " is answered";
            ASSERT_TRUE(app->answerConfirmation(answer));
        }
        const std::vector<std::string> asked = {"End Session?", "Connect to Server?"};
        // Compares with as many titles as there were answers: one answer expects only "End
        // Session?", two expect both in this order.
        EXPECT_EQ(titles, std::vector<std::string>(asked.begin(), asked.begin() + c.answers.size()));
        EXPECT_EQ(app->pendingConfirmations(), 0u);
        if (!c.started) {
            EXPECT_TRUE(delegate->actions.empty());
            EXPECT_EQ(launcher->sessionController(), running) << "the running session stays";
            EXPECT_EQ(running->session()->sessionState(), SessionState::active);
            EXPECT_EQ(running->authenticationStatus(), Status::accepted);
            // These are calls to the app services, apart from the actions sent to the delegate. A
            // declined link with no session goes to another screen through this same call; with a
            // running session it must not.
            EXPECT_TRUE(app->callsNamed("performAction").empty()) << "and stays on its screen";
            continue;
        }
        EXPECT_EQ(delegate->kinds(), (std::vector<std::string>{"W23", "W22:0", "L2"}));
        ASSERT_TRUE(launcher->sessionController());
        EXPECT_NE(launcher->sessionController(), running);
        EXPECT_TRUE(launcher->sessionController()->isContacting());
        // By now neither the delegate nor the fixture's list holds the old controller, so TearDown
        // would not end it.
        running->endSessionOpenReturnURL(false);
    }
}

TEST_F(URLLaunchControllerTest, OnlyTheLatestLinksAnswersCountAndADeclineWithoutASessionGoesToServerSelection) {
    EXPECT_TRUE(launcher->handleLaunchUrl(url("orvix://127.0.0.1:2/studylist?PatientID=P1")));
    EXPECT_TRUE(launcher->handleLaunchUrl(url("orvix://127.0.0.1:3/studylist?PatientID=P2")));
    // The newer link does not withdraw the older question. Both stay open, and it is the answer to
    // the older one that must have no effect.
    ASSERT_EQ(app->pendingConfirmations(), 2u);
    ASSERT_TRUE(app->answerConfirmation(true));  // the first link's question
    EXPECT_TRUE(delegate->actions.empty()) << "a newer link came";
    ASSERT_TRUE(app->answerConfirmation(false));
    EXPECT_TRUE(delegate->actions.empty());
    EXPECT_FALSE(launcher->sessionController());
    // Exactly one action for two answers: the outdated agreement sends none, and only the decline
    // of the latest link, with no session to stay in, sends the user on.
    const auto actions = app->callsNamed("performAction");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].arguments["action"],
              base::Value(base::Dictionary{{WorkflowActionTypeKey, static_cast<std::int64_t>(11)}}));
}

// ---- where a checked launch goes

TEST_F(URLLaunchControllerTest, ACheckedLaunchOpensTheViewerTheStudyBrowserOrEndsWithAccessDenied) {
    struct Case {
        const char* link;
        const char* expected;  // "L0", "L1" or "denied"
        // Null means that the action must carry the session's URL parameters instead of a path.
        const char* datasetPath = nullptr;
    };
    // A dataset path leads to the viewer only for a viewer link whose parameters are valid: the
    // same link without a path goes to the study browser, and a series list ignores the path. The
    // escaped path %2Fdata%2Fct%201 must arrive decoded as "/data/ct 1". The addserver link is
    // valid but leads to neither screen nor to a denial.
    const std::vector<Case> cases = {
        {"orvix://127.0.0.1:1/studylist?PatientID=P1", "L1"},
        {"orvix://127.0.0.1:1/studylist?FolderUUID=f-1", "denied"},
        {"orvix://127.0.0.1:1/studylist?PatientID=", "denied"},
        {"orvix://127.0.0.1:1/imageviewer?StudyInstanceUID=1.2&path=%2Fdata%2Fct%201", "L0", "/data/ct 1"},
        {"orvix://127.0.0.1:1/imageviewer?StudyInstanceUID=1.2", "L1"},
        {"orvix://127.0.0.1:1/imageviewer?PatientID=P1&path=%2Fdata", "denied"},
        {"orvix://127.0.0.1:1/serieslist?FolderUUID=f-1&path=%2Fdata", "L1"},
        {"orvix://127.0.0.1:1/serieslist?PatientID=P1", "denied"},
        {"orvix://127.0.0.1:1/addserver?AccessionNumber=A7", "none"},
        {"orvix://127.0.0.1:1/elsewhere?AccessionNumber=A7", "denied"},
    };
    for (const auto& c : cases) {
        delegate->actions.clear();
        app->clearCalls();
        auto controller = current(c.link);
        launcher->parseLaunchedURL();
        // One pass of the main loop before the recorded calls are read, so that an end of the
        // session posted to it is counted in this case and not in the next.
        base::RunLoop::main().runOnce();
        const auto ended = app->callsNamed("endSessionWithTitle");
        // Made a std::string first, because == on two char pointers would compare addresses and
        // not text.
        if (std::string(c.expected) == "denied") {
            ASSERT_EQ(ended.size(), 1u) << c.link;
            EXPECT_EQ(ended[0].arguments["title"].textValue(), "Access Denied");
            EXPECT_EQ(ended[0].arguments["message"].textValue(), "Contact your system administrator.");
            EXPECT_TRUE(delegate->actions.empty()) << c.link;
            continue;
        }
        EXPECT_TRUE(ended.empty()) << c.link;
        if (std::string(c.expected) == "none") {
            EXPECT_TRUE(delegate->actions.empty()) << c.link;
            continue;
        }
        ASSERT_EQ(delegate->kinds(), std::vector<std::string>{c.expected}) << c.link;
        const auto& action = delegate->actions[0];
        if (c.datasetPath) {
            EXPECT_EQ(action[URLLaunchDatasetPathActionKey].textValue(), c.datasetPath) << c.link;
        } else {
            ASSERT_TRUE(action[URLLaunchParamsActionKey].dictionary()) << c.link;
            // The whole dictionary is compared, so a parameter lost or added on the way to the
            // study browser would show.
            EXPECT_EQ(*action[URLLaunchParamsActionKey].dictionary(), *controller->session()->URLParameters()) << c.link;
        }
    }
}

// ---- its owner

class RecordingWorkflowDelegate : public OrvixWorkflowControllerDelegate {
public:
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>&) override {}
    void dismissPresentedViewController(ui::ViewController&) override {}
    bool respondsToPerformAction() const override { return true; }
    void performAction(const base::Dictionary& action) override { actions.push_back(action); }
    // Holds only what the workflow controller passes on; an action it handles itself leaves this
    // list empty.
    std::vector<base::Dictionary> actions;
};

TEST_F(URLLaunchControllerTest, TheWorkflowControllerMakesItOnceAndGivesItTheCurrentSessionController) {
    auto workflow = OrvixAppWorkflowController::create();
    auto owner = std::make_shared<RecordingWorkflowDelegate>();
    workflow->setDelegate(owner);
    const auto first = workflow->urlLaunchController();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, workflow->urlLaunchController());
    // The launcher reports to the workflow controller that made it, not to the owner. That is why
    // the launch action below can be dealt with before the owner sees it.
    EXPECT_EQ(std::dynamic_pointer_cast<OrvixAppWorkflowController>(first->delegate()), workflow);
    EXPECT_FALSE(first->sessionController());

    auto picked = SessionController::create(url("http://127.0.0.1:1"), false);
    picked->session()->setLogoutWhenSessionEnds(false);
    workflow->setSessionController(picked);
    EXPECT_EQ(workflow->urlLaunchController()->sessionController(), picked) << "given on access";

    // URLLaunchActionLaunchURL through the launcher: the workflow controller's new controller is the launcher's at
    // once.
    first->createAndConfigureSessionControllerWithURL(url("orvix://127.0.0.1:1/studylist?PatientID=P1"));
    ASSERT_TRUE(workflow->sessionController());
    EXPECT_NE(workflow->sessionController(), picked);
    EXPECT_EQ(first->sessionController(), workflow->sessionController());
    EXPECT_TRUE(workflow->sessionController()->session()->launchedFromURL());
    EXPECT_TRUE(owner->actions.empty()) << "launch action 2 is the workflow controller's own";

    // The other launch actions go on to the app controller unchanged.
    first->urlLaunchImageViewerFromPath("/data");
    ASSERT_EQ(owner->actions.size(), 1u);
    EXPECT_EQ(owner->actions[0][URLLaunchActionTypeKey].integerValue(-1), URLLaunchActionImageViewer);
    // The workflow controller made this session itself, so neither current() nor the recording
    // delegate has switched its logout off. It must be done before the reference is dropped on the
    // next line.
    workflow->sessionController()->session()->setLogoutWhenSessionEnds(false);
    workflow->setSessionController(nullptr);
    EXPECT_FALSE(first->sessionController()) << "the reference is weak";
}

}  // namespace
}  // namespace orvixtest
