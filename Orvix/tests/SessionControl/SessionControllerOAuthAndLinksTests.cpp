// The session controller and outside input: OAuth across the server and its identity provider (two loopback
// addresses), the OAuth return addresses it refuses, and what a launch link may and may not make it do.
#include <gtest/gtest.h>

#include <httplib.h>

#include "support/IdentityProviderBrowser.h"
#include "Orvix/URLs/QueryParameters.h"
#include "Orvix/Operations/LoadServerAuthCheckOperation.h"
#include "Orvix/Operations/LoadServerInfoOperation.h"
#include "SessionTestSupport.h"

using namespace orvix;

namespace {

using namespace orvixtest;
using S = Status;

// The OAuth path needs both sides: the test server is started with --oauth, and the application
// has the feature switched on. One test below takes the feature away again to show what the
// redirect then leads to.
class OAuthSession : public SessionTest {
protected:
    std::vector<std::string> serverArguments() const override { return {"--oauth"}; }
    void SetUp() override {
        SessionTest::SetUp();
        configure({AppFeatureHasOAuth});
    }
    // A controller for the server that has reached oAuthRequired.
    SessionController::Ref controllerAtIdentityProvider() {
        // The second argument is false for a session started directly, as here, and true in the
        // tests where the address arrives as a launch link.
        auto controller = makeController(serverURL(), false);
        controller->startSession();
        // Only an EXPECT, because the function returns a value. After a timeout the caller still
        // receives a controller, though one without the expected status.
        EXPECT_TRUE(recorder->waitFor(S::oAuthRequired));
        return controller;
    }
    // What the browser does with the identity provider's page: signs in, and answers the address the provider
    // sends it back to (on the application's scheme).
    std::string signInAtIdentityProvider(const net::URL& page) {
        return orvixtest::signInAtIdentityProvider(page, server->user(), server->password());
    }
    static std::string replaced(const std::string& text, const std::string& from, const std::string& to) {
        return orvixtest::replacedOnce(text, from, to);
    }
};

TEST_F(OAuthSession, TheRoundTripSignsInAndRestartsWithoutAskingForTheServersInformation) {
    auto controller = controllerAtIdentityProvider();
    ASSERT_TRUE(controller->oAuthUrl());
    EXPECT_EQ(controller->oAuthUrl()->host(), "127.0.0.2");
    EXPECT_EQ(controller->oAuthUrl()->path(), "/authorize");
    EXPECT_FALSE(controller->session()->authenticated());

    const std::string back = signInAtIdentityProvider(*controller->oAuthUrl());
    // rfind with position 0 matches only at the start, so this asks whether the address begins
    // with the application's scheme, the server's host and port, and the callback path.
    ASSERT_EQ(back.rfind("orvix://" + address() + "/zentile/oauth/callback?", 0), 0u) << back;
    // Cutting at the first colon drops "orvix" and leaves "://host...", so the expected result is
    // the same address with http as its scheme. The code and state in the query must come through
    // untouched.
    EXPECT_EQ(controller->prepareOAuthURL(url(back))->absoluteString(), "http" + back.substr(back.find(':')));

    // Remembers the information request the service holds now. Finding the same one after the
    // restart proves that no new request replaced it.
    const auto infoRequest = kept(OrvixOperation::ServerInfo);
    // Emptied so that the list compared below holds only what the restart goes through.
    recorder->statuses.clear();
    controller->authenticateOAuthUrl(url(back));
    ASSERT_TRUE(recorder->waitFor(S::accepted));
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::accepted}));
    EXPECT_EQ(kept(OrvixOperation::ServerInfo), infoRequest);
    EXPECT_TRUE(controller->session()->authenticated());
    EXPECT_TRUE(app->callsNamed("showModalAlert").empty());
    // The authorization code travels in the query of the return address, so no log line may
    // contain that query.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("code="), std::string::npos) << line;
}

TEST_F(OAuthSession, ReturnAddressesForAnotherServerOrWithTheWrongStateAreRefused) {
    auto controller = controllerAtIdentityProvider();
    // The state value is chosen when the provider's address is made, so the test reads it back
    // from there to build a return address that differs from a real one only in its code.
    const std::string state = *tovDecodeURLParameters(controller->oAuthUrl()->query())["state"].text();
    const std::string genuine = "orvix://" + address() + "/zentile/oauth/callback?code=C&state=" + state;
    const std::string otherPort = "127.0.0.1:" + std::to_string(server->port() + 1);
    // Each candidate changes one thing about the genuine address: another loopback host, a host
    // name in place of the number, the next port, no port, a wrong state, no state. "localhost" is
    // refused although it usually means the same machine, because it is not the address the
    // session was made with.
    const std::string refused[] = {
        replaced(genuine, address(), "127.0.0.3:" + std::to_string(server->port())),
        replaced(genuine, address(), "localhost:" + std::to_string(server->port())),
        replaced(genuine, address(), otherPort),
        replaced(genuine, address(), "127.0.0.1"),
        replaced(genuine, "state=" + state, "state=forged"),
        replaced(genuine, "&state=" + state, ""),
    };
    for (const auto& candidate : refused) {
        SCOPED_TRACE(candidate);
        // Cleared for each candidate, so the single alert expected below belongs to this one and
        // not to an earlier round.
        app->clearCalls();
        controller->authenticateOAuthUrl(url(candidate));
        EXPECT_FALSE(kept(OrvixOperation::OAuth)) << "nothing is sent";
        EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Error"}));
        EXPECT_EQ(lastAlertMessage(), "Unable to connect to session");
        // A refusal leaves the controller waiting as before, which is what lets the genuine
        // address still be accepted after six bad ones.
        EXPECT_EQ(controller->authenticationStatus(), S::oAuthRequired);
    }
    // One warning per refused address, and none of them may repeat the code that came with it.
    const auto warnings = log.linesStartingWith("WARNING OAuth return address refused");
    ASSERT_EQ(warnings.size(), std::size(refused));
    for (const auto& line : warnings) EXPECT_EQ(line.find("code="), std::string::npos) << line;

    // The genuine address is sent; a code the provider never issued fails at the server.
    controller->authenticateOAuthUrl(url(genuine));
    EXPECT_TRUE(kept(OrvixOperation::OAuth));
    // The last refusal left an alert behind. Without clearing it the wait below would end at once,
    // before the server has answered.
    app->clearCalls();
    ASSERT_TRUE(pumpUntil([&] { return !app->callsNamed("showModalAlert").empty(); }));
    EXPECT_EQ(lastAlertMessage(), "Unable to connect to session");
    EXPECT_EQ(controller->authenticationStatus(), S::oAuthRequired);
}

TEST_F(OAuthSession, WithoutTheFeatureTheServersRedirectLeadsToTheLoginScreen) {
    // Takes back the feature that SetUp switched on, before the controller is made. The server
    // still answers with its redirect, but the status then goes from pending to required.
    configure({});
    auto controller = makeController(serverURL(), false);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none, S::pending, S::required}));
}

TEST_F(OAuthSession, AnIdentityProviderAddressABrowserMustNotOpenIsNotOffered) {
    auto controller = makeController(serverURL(), false);
    // No request is running in this test. The status is set by hand, and the answers are handed to
    // the controller as if a request had returned them.
    controller->setAuthenticationStatus(S::pending);
    // A script address, a file address given as plain text, no value at all, and a value of the
    // wrong type. Each one must end at the login screen and not at oAuthRequired.
    const base::Value addresses[] = {base::Value(base::URLValue{"javascript:alert(1)"}), base::Value("file:///etc/passwd"),
                                     base::Value(), base::Value(7)};
    for (const auto& address : addresses) {
        recorder->statuses.clear();
        controller->processOperationResult({{AuthCheckStatusKey, "oauth"}, {OAuthUrlKey, address}});
        EXPECT_EQ(recorder->statuses, (std::vector<S>{S::required})) << address.description();
    }
    // With no provider address accepted, oAuthUrl gives the server's own address, so it cannot be
    // used to tell whether a provider was offered.
    EXPECT_EQ(controller->oAuthUrl(), serverURL());
}

class LaunchLinks : public SessionTest {};

TEST_F(LaunchLinks, AServerThatIsNotInTheListIsConfirmedFirstAndADeclineContactsNothing) {
    auto controller = makeController(launchURL("/studylist?PatientID=P1"), true);
    controller->startSession();
    // The question is asked within startSession itself, so no event loop has to run before this
    // check.
    ASSERT_EQ(app->pendingConfirmations(), 1u);
    auto question = app->callsNamed("showConfirmationAlert").at(0).arguments;
    EXPECT_EQ(question["title"].textValue(), "Connect to Server?");
    EXPECT_NE(question["message"].textValue().find(address()), std::string::npos) << question["message"].textValue();
    EXPECT_EQ(question["confirmTitle"].textValue(), "Connect");
    EXPECT_FALSE(kept(OrvixOperation::ServerInfo)) << "nothing before the answer";

    // A decline ends the session without a request of any kind: no information, and no logout
    // either, since nothing was ever opened at the server. The status list shows that pending was
    // never reached.
    ASSERT_TRUE(app->answerConfirmation(false));
    EXPECT_FALSE(kept(OrvixOperation::ServerInfo));
    EXPECT_FALSE(kept(OrvixOperation::Logout));
    EXPECT_EQ(controller->session()->sessionState(), SessionState::ended);
    EXPECT_EQ(recorder->statuses, (std::vector<S>{S::none}));
    auto actions = app->callsNamed("performAction");
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].arguments["action"], base::Value(base::Dictionary{{WorkflowActionTypeKey, 11}}));

    // Asked again at the next start, and a yes goes on to the server.
    controller->startSession();
    ASSERT_TRUE(app->answerConfirmation(true));
    ASSERT_TRUE(recorder->waitFor(S::required));
}

TEST_F(LaunchLinks, DeclinedUnencryptedCredentialsAreDroppedAndTheUserIsAsked) {
    auto controller = makeController(
        launchURL("/studylist?username=" + server->user() + "&password=" + server->password()), true);
    controller->startSession();
    // The two questions come one after the other: the one about the password is asked only once
    // the server has been agreed to.
    ASSERT_TRUE(app->answerConfirmation(true));  // the server
    ASSERT_EQ(app->pendingConfirmations(), 1u);
    auto question = app->callsNamed("showConfirmationAlert").back().arguments;
    EXPECT_EQ(question["title"].textValue(), "Unencrypted Connection");
    EXPECT_NE(question["message"].textValue().find(server->user()), std::string::npos);
    // The question names the user so that it can be judged, but must not show the password on
    // screen.
    EXPECT_EQ(question["message"].textValue().find(server->password()), std::string::npos);
    ASSERT_TRUE(app->answerConfirmation(false));
    // Declining here does not end the session, unlike declining the server. It goes on without
    // credentials, and the user signs in by hand.
    EXPECT_FALSE(controller->session()->credentials());
    ASSERT_TRUE(recorder->waitFor(S::required));
    EXPECT_FALSE(kept(OrvixOperation::Authenticate)) << "no login on the user's behalf";
}

TEST_F(LaunchLinks, CredentialsOverTheSecureSchemeToAListedServerAskNothing) {
    auto entry = ServerEntry::create();
    entry->setServerAddress("127.0.0.1:" + std::to_string(server->port()));
    // The flag has to agree with the scheme of the link, since a listed server matches only when
    // both are secure or both are plain.
    entry->setIsSecureConnection(true);
    // The list object is gone after this line, so the entry reaches the controller through what
    // the list stores and not through this object.
    ServerEntryList::create()->addServerEntry(entry);
    auto controller = makeController(url("orvixs://" + address() + "/studylist?username=u&password=p"), true);
    controller->startSession();
    EXPECT_EQ(app->pendingConfirmations(), 0u);
    EXPECT_TRUE(kept(OrvixOperation::ServerInfo)) << "straight to the server";
    // The reference server speaks no TLS.
    ASSERT_TRUE(pumpUntil([&] { return !app->callsNamed("showModalAlert").empty(); }));
    EXPECT_TRUE(lastAlertMessage().ends_with("3. Server supports HTTPS"));
}

TEST_F(LaunchLinks, AListedServerMatchesByItsSchemeAndAPlainLinkToASecureOneAsksBeforeAnyPasswordGoes) {
    struct Case {
        const char* what;
        bool listedSecure;
        const char* scheme;
        const char* question;  // none when nothing is asked
    };
    // The reference server as the list's one entry.
    auto listOnly = [&](bool secure) {
        // Loads the stored list and empties it from the front, so an entry from an earlier case
        // cannot match in the current one.
        auto list = ServerEntryList::create();
        list->loadConfiguredServerList();
        while (list->count() > 0) list->removeServerEntryAtIndex(0);
        auto entry = ServerEntry::create();
        entry->setServerAddress(address());
        entry->setIsSecureConnection(secure);
        list->addServerEntry(entry);
    };
    // The address is the same each time, so only the security decides. A plain link to a server
    // listed as secure is told that the connection is unencrypted, while a secure link to one
    // listed as plain is treated as leading to an unknown server.
    const Case cases[] = {
        {"plain link, listed secure", true, "orvix", "Unencrypted Connection"},
        {"secure link, listed plain", false, "orvixs", "Connect to Server?"},
        {"plain link, listed plain", false, "orvix", nullptr},  // last: its request stays in the service
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->clearCalls();
        listOnly(c.listedSecure);
        auto controller = makeController(url(std::string(c.scheme) + "://" + address() + "/studylist?PatientID=P1"), true);
        // Without this, ending the session could send a logout to the server and leave a request
        // behind for the next case.
        controller->session()->setLogoutWhenSessionEnds(false);
        // Both mismatches count as not listed, even though they lead to different questions.
        EXPECT_EQ(controller->isServerInConfiguredList(), !c.question);
        controller->startSession();
        if (!c.question) {
            EXPECT_EQ(app->pendingConfirmations(), 0u);
            EXPECT_TRUE(kept(OrvixOperation::ServerInfo));
            controller->endSessionOpenReturnURL(false);
            continue;
        }
        ASSERT_EQ(app->pendingConfirmations(), 1u);
        const auto question = app->callsNamed("showConfirmationAlert").back().arguments;
        EXPECT_EQ(question["title"].textValue(), c.question);
        EXPECT_NE(question["message"].textValue().find(address()), std::string::npos);
        EXPECT_EQ(question["confirmTitle"].textValue(), "Connect");
        EXPECT_FALSE(kept(OrvixOperation::ServerInfo)) << "nothing before the answer";
        // Declining the warning about the unencrypted connection ends the session just as
        // declining an unknown server does.
        ASSERT_TRUE(app->answerConfirmation(false));
        EXPECT_FALSE(kept(OrvixOperation::ServerInfo));
        EXPECT_EQ(controller->session()->sessionState(), SessionState::ended);
    }
    // Agreed, the plain link to the server listed as secure goes on to the login screen.
    listOnly(true);
    auto controller = makeController(launchURL("/studylist?PatientID=P1"), true);
    controller->startSession();
    ASSERT_TRUE(app->answerConfirmation(true));
    ASSERT_TRUE(recorder->waitFor(S::required));
    // One yes is enough: agreeing to the unencrypted connection is not followed by a second
    // question about the server.
    EXPECT_EQ(app->pendingConfirmations(), 0u);
}

TEST_F(LaunchLinks, AnAnswerToAnOlderStartsQuestionChangesNothing) {
    auto controller = makeController(launchURL("/studylist"), true);
    controller->startSession();
    // The second start replaces the first one but does not withdraw its question, so two are open
    // at once.
    controller->startSession();
    ASSERT_EQ(app->pendingConfirmations(), 2u);
    // Answers go to the oldest open question first. This no belongs to a start that has been
    // superseded, so it must not end the session that the second start is working on.
    ASSERT_TRUE(app->answerConfirmation(false));  // the first start's question
    EXPECT_EQ(controller->session()->sessionState(), SessionState::active);
    ASSERT_TRUE(app->answerConfirmation(true));
    ASSERT_TRUE(recorder->waitFor(S::required));
}

TEST_F(LaunchLinks, OnlyAWebReturnAddressIsOpened) {
    listServer();
    struct Case {
        std::string returnUrl;
        bool opened;
    };
    for (const Case& c : {Case{"http%3A%2F%2Fback.example.com%2F", true}, Case{"https%3A%2F%2Fback.example.com%2F", true},
                          Case{"file%3A%2F%2F%2Fetc%2Fpasswd", false}, Case{"otherapp%3A%2F%2Fdo%3Fx%3D1", false},
                          Case{"javascript%3Aalert(1)", false}}) {
        SCOPED_TRACE(c.returnUrl);
        app->clearCalls();
        auto controller = makeController(launchURL("/studylist?returnUrl=" + c.returnUrl), true);
        // The calls are counted right after endSession without pumping events, so the return
        // address must not have to wait for a logout to be answered.
        controller->session()->setLogoutWhenSessionEnds(false);
        controller->endSession();
        EXPECT_EQ(app->callsNamed("openURL").size(), c.opened ? 1u : 0u);
    }
}

TEST_F(LaunchLinks, NothingOfTheSessionGoesToAServerAnotherSessionMovedTheServiceTo) {
    auto controller = makeController(serverURL(), false);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    // Another session points the shared service elsewhere.
    auto other = Session::createWithURL(url("http://127.0.0.9:9"));
    // Remembered for comparison, since what counts is that signing in puts no new request in its
    // place.
    const auto login = kept(OrvixOperation::Authenticate);
    controller->authenticateSessionWithUserName(server->user(), server->password());
    controller->endSession();
    EXPECT_EQ(kept(OrvixOperation::Authenticate), login);
    EXPECT_FALSE(kept(OrvixOperation::Logout));
    // One line for the refused login and one for the refused logout.
    EXPECT_EQ(log.linesStartingWith("ERROR The operation service serves another server now").size(), 2u);
}

TEST_F(LaunchLinks, AnswersOfSupersededOrEndedRequestsAreIgnored) {
    auto controller = makeController(serverURL(), false);
    controller->startSession();
    ASSERT_TRUE(recorder->waitFor(S::required));
    recorder->statuses.clear();
    // A generation the controller never waited for: an answer to an older request.
    controller->processOperationResult({{AuthCheckStatusKey, "authenticated"}, {OperationGenerationKey, 1}});
    EXPECT_TRUE(recorder->statuses.empty());
    // A result that names the kinds of two answers is the first of them only.
    controller->processOperationResult(
        {{ServerInfoResultKey, base::Dictionary{{OperationStatusKey, 1}}}, {AuthCheckStatusKey, "authenticated"}});
    EXPECT_TRUE(recorder->statuses.empty());
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Unable to contact server"}));
    controller->endSessionOpenReturnURL(false);
    // This result carries no generation, so only the ended session can be the reason it is
    // ignored.
    controller->processOperationResult({{AuthCheckStatusKey, "authenticated"}});
    EXPECT_TRUE(recorder->statuses.empty());
}

}  // namespace
