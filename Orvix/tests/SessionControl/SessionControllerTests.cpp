// The session controller against the reference server: the start to each status, sign-ins, server checks and the
// end of a session, with the statuses the observers saw.
#include <gtest/gtest.h>

#include "Orvix/Operations/LoadServerAuthCheckOperation.h"
#include "Orvix/Operations/LoadServerInfoOperation.h"
#include "Orvix/Operations/OrvixAuthenticationOperation.h"
#include "SessionTestSupport.h"
#include "platform/base/Exception.h"
#include "platform/ui/Device.h"

using namespace orvix;

namespace {

using namespace orvixtest;
using S = Status;

// Adds nothing to SessionTest but the suite's name, and serves as the base of the fixtures below.
// Those override serverArguments(), which SetUp passes to the reference server, so each server
// version needs a fixture of its own.
class SessionControllerTest : public SessionTest {};

TEST_F(SessionControllerTest, APickedServerAsksForCredentialsThenAcceptsAndARestartReusesItsInformation) {
    auto controller = makeController(serverURL(), false);
    EXPECT_TRUE(controller->session()->allowSearch());
    EXPECT_FALSE(controller->session()->launchedFromURL());
    // The status is incompatible until the server has answered, so the compatible seen after the
    // start proves that the version check ran.
    EXPECT_EQ(controller->compatibilityStatus(), VersionCompatibilityStatus::incompatible);
    EXPECT_EQ(controller->oAuthUrl(), serverURL());
    EXPECT_EQ(controller->operationService(), OrvixOperationService::getSharedInstance());

    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    // waitFor looks at the last status alone; comparing the whole list also proves the path. A
    // start announces none first, then pending while authentication is checked, then required once
    // the server has asked for credentials.
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::required}));
    EXPECT_EQ(controller->compatibilityStatus(), VersionCompatibilityStatus::compatible);
    EXPECT_FALSE(controller->backwardsCompatibilityWarning());
    EXPECT_EQ(controller->session()->authenticationChallenges(), 1u);
    ASSERT_TRUE(controller->session()->server()->serverInfo());
    EXPECT_EQ(controller->session()->server()->serverInfo()->protocolVersion()->toString(), "4.1.0");

    login(controller, server->password());
    ASSERT_TRUE(recorder->waitFor(S::accepted));
    // A typed login announces no pending of its own: the list grows straight from required to
    // accepted.
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::required, S::accepted}));
    EXPECT_TRUE(controller->session()->authenticated());
    ASSERT_TRUE(controller->session()->credentials());
    EXPECT_EQ(controller->session()->credentials()->user(), server->user());
    // The sign-in is logged with the user name and the URL, which gains a trailing slash that
    // serverURL() lacks. The password must not reach any log line, whichever component wrote it.
    EXPECT_TRUE(log.contains("INFO authenticateSessionWithUserName: " + server->user() + ", url: http://" + address() + "/"));
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(server->password()), std::string::npos) << line;

    // The signed-in cookie answers the next check; the server's information is not asked for again.
    const auto infoRequest = kept(OrvixOperation::ServerInfo);
    // Without the clearing, the accepted left by the login could satisfy the next wait before the
    // restart had got anywhere.
    recorder->statuses.clear();
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::accepted));
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::accepted}));
    // Compares pointers: a new request would put another operation in the slot. As infoRequest
    // still owns the earlier one, its address cannot be reused by a new object.
    EXPECT_EQ(kept(OrvixOperation::ServerInfo), infoRequest);
    EXPECT_TRUE(app->callsNamed("showModalAlert").empty());
}

TEST_F(SessionControllerTest, ARejectedLoginDropsTheCredentialsAndAnotherTryCanSucceed) {
    auto controller = makeController(serverURL(), false);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    login(controller, "wrong");
    ASSERT_TRUE(recorder->waitFor(S::rejected));
    EXPECT_FALSE(controller->session()->credentials());
    EXPECT_FALSE(controller->session()->authenticated());
    // The second try follows without another startSession(): a rejection leaves the session able
    // to take a login.
    login(controller, server->password());
    ASSERT_TRUE(recorder->waitFor(S::accepted));
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::required, S::rejected, S::accepted}));
}

TEST_F(SessionControllerTest, ALoginTheServerFailsToAnswerIsNotALoginIncorrect) {
    auto controller = makeController(serverURL(), false);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));

    // control() asserts inside a helper, where a fatal failure leaves just the helper. The wrapper
    // makes it end this test too, before a login runs against a server that was not told to fail.
    ASSERT_NO_FATAL_FAILURE(control("fail.login=500"));
    recorder->statuses.clear();
    login(controller, server->password());
    // Waits for any status, not for required, so that a wrong rejected shows up in the comparison
    // below rather than as a timeout.
    ASSERT_TRUE(pumpUntil([&] { return !recorder->statuses.empty(); }));
    // The status was required already and is announced again. A 500 says nothing about the
    // password, so it must not become rejected.
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::required}));
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Error"}));
    EXPECT_EQ(lastAlertMessage(), "The server could not complete the login. Please try again later.");
    EXPECT_FALSE(controller->session()->credentials());

    // No answer at all: the connection alert.
    server->stop();
    recorder->statuses.clear();
    login(controller, server->password());
    ASSERT_TRUE(pumpUntil([&] { return !recorder->statuses.empty(); }));
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::required}));
    // The recorded alerts were not cleared between the two failures, so the first title is still
    // in the list.
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Error", "Unable to contact server"}));
}

TEST_F(SessionControllerTest, ALoginAnswerAfterTheSessionEndedIsIgnored) {
    auto controller = makeController(serverURL(), false);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    // Created before the login so that it can count both operations. The checks below expect no
    // change, and would pass without meaning if they ran before the login's answer had arrived.
    CompletionCounter completions;
    login(controller, server->password());
    controller->endSession();
    // The login and the logout both finish; the login's answer changes nothing.
    ASSERT_TRUE(completions.waitFor(2));
    EXPECT_EQ(controller->authenticationStatus(), S::none);
    // The single none at the end comes from endSession(); an accepted or rejected after it would
    // mean that the late answer had been taken.
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::required, S::none}));
    EXPECT_FALSE(controller->session()->authenticated());
    EXPECT_FALSE(controller->session()->credentials());

    // Handed in directly, an accepting answer finds no credentials to sign in with, and changes nothing either.
    controller->onAuthenticationOperationFinishedForURLWithOperationResult({{SessionAuthenticationResultKey, 0}});
    EXPECT_EQ(controller->authenticationStatus(), S::none);
    EXPECT_FALSE(controller->session()->authenticated());
}

TEST_F(SessionControllerTest, AnUnreachableServerGetsTheConnectionAlertForItsScheme) {
    // The expected end of the alert's text for each scheme: http stops at the second hint, https
    // adds a third.
    struct Case {
        std::string scheme;
        std::string ending;
    };
    const std::string http = "2. Server settings are correct";
    for (const Case& c : {Case{"http", http}, Case{"https", http + "\n3. Server supports HTTPS"}}) {
        SCOPED_TRACE(c.scheme);
        // Calls pile up over the rounds. With the first round's alert still recorded, the second
        // wait would end at once.
        app->clearCalls();
        // A server is started just to obtain a port and then stopped, so that nothing listens
        // there and the connection fails.
        auto stopped = std::make_unique<zentile::test::ReferenceServer>();
        const std::string where = "127.0.0.1:" + std::to_string(stopped->port());
        stopped->stop();
        auto controller = makeController(url(c.scheme + "://" + where), false);
        controller->startSession();
        ASSERT_TRUE(pumpUntil([&] { return !app->callsNamed("showModalAlert").empty(); }));
        EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Unable to contact server"}));
        const std::string message = lastAlertMessage();
        // rfind with position 0 can match at the start alone, so a result of 0 means the message
        // begins with this text.
        EXPECT_EQ(message.rfind("Failed to connect to: " + c.scheme + "://" + where + "/", 0), 0u) << message;
        EXPECT_TRUE(message.ends_with(c.ending)) << message;
        // No pending: the server's information is fetched before the authentication check, and the
        // failure stops the start there. The session stays active, whereas an incompatible server
        // ends it.
        EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none}));
        EXPECT_EQ(controller->session()->sessionState(), SessionState::active);
    }
}

class IncompatibleServer : public SessionControllerTest {
protected:
    // SetUp calls this once the fixture is fully constructed, so the override is in effect when
    // the server starts.
    std::vector<std::string> serverArguments() const override { return {"--protocol", "5.0.0"}; }
};

TEST_F(IncompatibleServer, EndsTheSessionBeforeItsAlertAndChecksNoAuthentication) {
    auto controller = makeController(serverURL(), false);
    controller->startSession();
    ASSERT_TRUE(pumpUntil([&] { return !app->callsNamed("showModalAlert").empty(); }));
    // The first none belongs to the start, the second to the end. Since the wait was for the
    // alert, finding both here shows that the end was not put off until the alert was answered.
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::none}));
    // This is also the value before any answer, so the check proves a refusal only together with
    // the ended state and the alert.
    EXPECT_EQ(controller->compatibilityStatus(), VersionCompatibilityStatus::incompatible);
    EXPECT_EQ(controller->session()->sessionState(), SessionState::ended);
    EXPECT_FALSE(controller->session()->server()->serverInfo());
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Incompatible Server"}));
    EXPECT_EQ(lastAlertMessage().rfind("The server is incompatible with this mobile client.", 0), 0u);
    EXPECT_TRUE(kept(OrvixOperation::Logout)) << "the end signs out";
    EXPECT_FALSE(kept(OrvixOperation::AuthCheck));
}

class OlderServer : public SessionControllerTest {
protected:
    // Version 4.1.0 counts as compatible in the first test; 4.0.0 is already reported as
    // olderServer.
    std::vector<std::string> serverArguments() const override { return {"--protocol", "4.0.0"}; }
};

TEST_F(OlderServer, KeepsItsWarningForTheLoginScreenAndGoesOn) {
    auto controller = makeController(serverURL(), false);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    EXPECT_EQ(controller->compatibilityStatus(), VersionCompatibilityStatus::olderServer);
    ASSERT_TRUE(controller->backwardsCompatibilityWarning());
    EXPECT_EQ(OrvixVersionCompatibility::titleForError(*controller->backwardsCompatibilityWarning()),
              "Warning: Older Server");
    // The warning is held by the controller for its caller to show; the controller raises no alert
    // itself and the start runs on to required.
    EXPECT_TRUE(app->callsNamed("showModalAlert").empty());
}

class OldestServer : public SessionControllerTest {
protected:
    std::vector<std::string> serverArguments() const override { return {"--protocol", "2.3.0"}; }
};

TEST_F(OldestServer, TheEditionThatDelaysItsWarningKeepsNone) {
    const std::string system = ui::Device::currentDevice()->systemVersion();
    ui::Device::currentDevice()->setSystemVersion("9.3");
    // In this loop kept is the expected outcome and hides the fixture's method of that name. The
    // first product expects no stored warning, the second expects one, against the same server.
    for (const auto& [product, kept] : {std::pair{"Corvath", false}, std::pair{"Orvix", true}}) {
        SCOPED_TRACE(product);
        bundle.writeInfo(std::string(product));
        // Removes what the round before may have stored under this key, so that both products
        // start alike.
        base::UserDefaults::standardUserDefaults()->removeObjectForKey("stored_most_recent_server");
        auto controller = makeController(serverURL(), false);
        controller->startSession();
        ASSERT_TRUE(recorder->waitFor(S::required)) << "the authentication check follows either way";
        EXPECT_EQ(controller->compatibilityStatus(), VersionCompatibilityStatus::olderServer);
        EXPECT_EQ(controller->backwardsCompatibilityWarning().has_value(), kept);
    }
    ui::Device::currentDevice()->setSystemVersion(system);
}

TEST_F(SessionControllerTest, ACollaborationLaunchNeedsNoCheckAndIsNoSignIn) {
    listServer();
    auto controller = makeController(launchURL("/zentile/share/TOKEN123?title=Case"), true);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::notRequired));
    // The status goes from none to notRequired without pending, as no authentication check is
    // made; the session still does not count as authenticated.
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::notRequired}));
    EXPECT_FALSE(controller->session()->authenticated());
    EXPECT_FALSE(kept(OrvixOperation::AuthCheck));
    EXPECT_EQ(controller->session()->urlLaunchMode(), URLLaunchMode::collaboration);
    // The share token is part of the launch path, so logging the URL as it came would expose it.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("TOKEN123"), std::string::npos) << line;
}

TEST_F(SessionControllerTest, LaunchCredentialsSignInAtTheFirstChallengeOnly) {
    listServer();
    // Demonstration mode sends its credentials at every challenge, which would hide the limit
    // tested here, so it is switched off first.
    base::UserDefaults::standardUserDefaults()->setBool(false, "demo_server_mode");
    auto controller = makeController(
        launchURL("/studylist?PatientID=P1&username=" + server->user() + "&password=" + server->password()), true);
    controller->startSession();
    // Plain "orvix": the user is asked before the password travels unencrypted.
    ASSERT_TRUE(pumpUntil([&] { return app->pendingConfirmations() == 1; }));
    EXPECT_EQ(app->calls().back().arguments["title"].textValue(), "Unencrypted Connection");
    ASSERT_TRUE(app->answerConfirmation(true));
    ASSERT_TRUE(recorder->waitFor(S::accepted));
    // No required in between: the launch credentials answer the challenge while the status is
    // still pending, so no login screen is called for.
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::accepted}));
    EXPECT_EQ(controller->session()->authenticationChallenges(), 1u);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(server->password()), std::string::npos) << line;
        EXPECT_EQ(line.find("P1"), std::string::npos) << line;
    }

    // A second challenge (the server signed the session out) asks the user.
    net::CookieStore::shared()->removeAllCookies();
    recorder->statuses.clear();
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::required}));
    // The count belongs to the session and goes on over a restart, from 1 to 2. The launch
    // credentials serve the first challenge, so this one ends in required.
    EXPECT_EQ(controller->session()->authenticationChallenges(), 2u);
    EXPECT_EQ(app->pendingConfirmations(), 0u) << "the launch questions are asked once";
}

TEST_F(SessionControllerTest, ARejectedAutomaticLoginGoesFromPendingToRejected) {
    listServer();
    auto controller = makeController(launchURL("/studylist?username=" + server->user() + "&password=wrong"), true);
    controller->startSession();
    // The predicate does the work: it tries to answer on every turn until a question is there and
    // the answer is taken.
    ASSERT_TRUE(pumpUntil([&] { return app->answerConfirmation(true); }));
    ASSERT_TRUE(recorder->waitFor(S::rejected));
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::rejected}));
    EXPECT_FALSE(controller->session()->credentials());
}

TEST_F(SessionControllerTest, DemonstrationCredentialsAreSentAtEveryChallenge) {
    base::UserDefaults::standardUserDefaults()->setBool(true, "demo_server_mode");
    auto controller = makeController(serverURL(), false);
    // Set after the controller exists but before the start, so that they are in place when the
    // first challenge comes.
    controller->session()->server()->setDemoUsername(server->user());
    controller->session()->server()->setDemoPassword(server->password());
    for (int round = 0; round < 2; ++round) {
        // Without this the second round would be accepted through the cookie of the first, and no
        // second challenge would occur.
        net::CookieStore::shared()->removeAllCookies();
        recorder->statuses.clear();
        controller->startSession();
        ASSERT_TRUE(recorder->waitFor(S::accepted));
        EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::accepted}));
    }
    EXPECT_EQ(controller->session()->authenticationChallenges(), 2u);
}

TEST_F(SessionControllerTest, EndingRunsOnceAndOpensTheReturnURLOnce) {
    listServer();
    auto controller = makeController(launchURL("/studylist?returnUrl=https%3A%2F%2Fback.example.com%2Fdone"), true);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    login(controller, server->password());
    ASSERT_TRUE(recorder->waitFor(S::accepted));
    // Establishes that there is a cookie to lose; otherwise the count of 0 after the logout would
    // prove nothing.
    ASSERT_EQ(sessionCookies(), 1u);

    CompletionCounter completions;
    controller->endSession();
    const auto logout = kept(OrvixOperation::Logout);
    ASSERT_TRUE(logout);
    controller->endSession();
    // The same object in the slot means that the second end sent no further logout, even though it
    // announces none once more.
    EXPECT_EQ(kept(OrvixOperation::Logout), logout) << "one logout";
    ASSERT_TRUE(completions.waitFor(1));
    EXPECT_EQ(sessionCookies(), 0u);
    EXPECT_EQ(recorder->statuses.back(), S::none);
    EXPECT_EQ(std::count(recorder->statuses.begin(), recorder->statuses.end(), S::none), 3) << "start, end, end";
    auto opened = app->callsNamed("openURL");
    ASSERT_EQ(opened.size(), 1u);
    // The return URL arrives percent-encoded in the launch query and must be opened decoded: %3A
    // becomes a colon and %2F a slash.
    EXPECT_EQ(opened[0].arguments["url"], base::Value(base::URLValue{"https://back.example.com/done"}));
    EXPECT_EQ(controller->session()->sessionState(), SessionState::ended);
    EXPECT_FALSE(controller->session()->credentials());
    EXPECT_FALSE(controller->session()->server()->serverInfo());

    // After the end a start asks the server for its information again.
    const auto earlierInfoRequest = kept(OrvixOperation::ServerInfo);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    // The end dropped the server's information, so this start must fetch it anew, unlike the
    // restart of a running session in the first test, which kept the same operation.
    EXPECT_NE(kept(OrvixOperation::ServerInfo), earlierInfoRequest);
    EXPECT_TRUE(controller->session()->server()->serverInfo());
}

TEST_F(SessionControllerTest, EndingWithoutOpeningOrLogoutTouchesNeitherTheStatusNorTheServer) {
    listServer();
    auto controller = makeController(launchURL("/studylist?returnUrl=https%3A%2F%2Fback.example.com%2F"), true);
    // Sets the status directly, without a server exchange, to have a value that an end could
    // disturb. The setter's own announcement is why the recorder is cleared afterwards.
    controller->setAuthenticationStatus(S::accepted);
    controller->session()->setLogoutWhenSessionEnds(false);
    recorder->statuses.clear();
    controller->endSessionOpenReturnURL(false);
    EXPECT_EQ(controller->session()->sessionState(), SessionState::ended);
    // With no return URL to open and no logout, the session state becomes ended while the
    // authentication status keeps its value, so the two can disagree after such an end.
    EXPECT_EQ(controller->authenticationStatus(), S::accepted);
    EXPECT_TRUE(recorder->statuses.empty());
    EXPECT_FALSE(kept(OrvixOperation::Logout));
    EXPECT_TRUE(app->callsNamed("openURL").empty());
}

TEST_F(SessionControllerTest, RecognisesARepeatedLaunchOfTheRunningCollaboration) {
    const auto shared = launchURL("/zentile/share/abc?title=T");
    auto collaboration = makeController(shared, true);
    // The second makeController replaces the recorder, but both controllers stay in the fixture's
    // list, so TearDown ends each of them.
    auto plain = makeController(launchURL("/studylist?title=T"), true);
    EXPECT_TRUE(collaboration->isLaunchedFromSameCollaborationUrl(shared));
    // One differing letter in the share path, abd for abc, makes it another collaboration.
    EXPECT_FALSE(collaboration->isLaunchedFromSameCollaborationUrl(launchURL("/zentile/share/abd?title=T")));
    // An identical URL is not enough: the running session must itself be a collaboration.
    EXPECT_FALSE(plain->isLaunchedFromSameCollaborationUrl(launchURL("/studylist?title=T")));
    collaboration->session()->setLogoutWhenSessionEnds(false);
    collaboration->endSessionOpenReturnURL(false);
    // The URL that matched above no longer does once the session has ended, so a repeated launch
    // is then treated as a new one.
    EXPECT_FALSE(collaboration->isLaunchedFromSameCollaborationUrl(shared));
}

// A controller is made from a server URL and a launch flag; create() without them throws instead
// of returning one that has neither.
TEST_F(SessionControllerTest, PlainInitialisationIsRefused) { EXPECT_THROW(SessionController::create(), base::Exception); }

}  // namespace
