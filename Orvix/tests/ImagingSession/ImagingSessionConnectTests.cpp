// Connecting the imaging session: the address and languages, the status told to the viewer, the defaults in their
// order, the listeners that restore the application name and scale the overlay's font, failures before and after
// the connection, refused "SessionManagerState" parts, a disconnect during a connect, a connect during a slow
// disconnect, the end of a session, and joining a shared session.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <fstream>

#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "Orvix/ImagingSession/CollaborationParticipantInfo.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Orvix/ImagingSession/TOVTaskManager.h"
#include "Orvix/Models/Series.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Orvix/URLs/URLHelpers.h"
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "platform/graphics/Screen.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

using ImagingConnectTest = ImagingSessionTest;

// A server whose initial state holds other values at the defaults' paths, so that each default is a change.
class ImagingDefaultsTest : public ImagingSessionTest {
protected:
    // Only the state file is added to the base fixture's "--viewer", so the tests of this class
    // run against the same viewer application.
    std::vector<std::string> serverArguments() const override {
        const std::string path = ::testing::TempDir() + "imaging-defaults-state.xml";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // written out and closed before its path goes into the server's arguments.
        std::ofstream(path) << "<ApplicationState><MetadataDisplay>1</MetadataDisplay><ResponseWaitTime>10"
                               "</ResponseWaitTime><Application>ImageViewer</Application><Single2DView><CompassRose>1"
                               "</CompassRose></Single2DView><MipMprView><CompassRose>1</CompassRose></MipMprView>"
                               "<Single3DView><CompassRose>1</CompassRose></Single3DView></ApplicationState>";
        // The path has a fixed name in the temporary directory, and opening the stream truncates
        // the file, so a copy left by an earlier run is replaced, not appended to.
        return {"--viewer", "--state", path};
    }
};

// The test looks at the connection from both ends: the client's status, ids and log first, then
// the commands and state the server recorded, and last the step to being ready to load. The order
// of the defaults can only be read from the recorded ChangeState commands, because the final state
// shows values without their sequence.
TEST_F(ImagingDefaultsTest, ConnectsWithItsAddressLanguagesAndDefaultsInOrder) {
    // Set before connecting, because the languages travel with the ConnectSession command. "en_GB"
    // is expected as "en-GB" there, joined to "fr" by a comma without a space. TearDown sets the
    // list back to empty.
    base::Bundle::setPreferredLocalizations({"en_GB", "fr"});
    // Created before the controller, so that lines written while connecting are caught; the
    // request interval checked at the end may be set at any time from then on.
    const auto frameworkLines = FrameworkLines::create();
    auto controller = connected();
    // Comparing the whole vector proves two things at once: the status was 200, and it was told
    // exactly once.
    ASSERT_EQ(delegates[0]->statusCodes, std::vector<std::int64_t>{200});
    EXPECT_EQ(controller->ztConnectionStatusCode(), 200);
    EXPECT_EQ(controller->framework()->client()->jSessionId(), tovJSessionID(*controller->session()->server()->url()));
    EXPECT_EQ(controller->sessionID(), controller->framework()->sessionId());
    EXPECT_TRUE(log.contains("INFO Connecting imaging session"));
    EXPECT_TRUE(log.contains("INFO App State Initialized"));

    // waitForCommands returns whatever it has when its time runs out, so the list has to be
    // checked before its first element is used.
    auto connects = waitForCommands("ConnectSession");
    ASSERT_FALSE(connects.empty());
    EXPECT_EQ(connects[0]->getChildText("AcceptLanguage"), "en-GB,fr");
    auto acquisitions = controlXml(*server, "/_control/acquisitions");
    ASSERT_TRUE(acquisitions);
    auto first = acquisitions->elementsForName("request").at(0);
    EXPECT_EQ(first->attributeForName("route")->stringValue(), "application");

    // The six defaults reach the server, in the order they were written.
    ASSERT_TRUE(pumpUntil([&] { return serverValue("Single3DView/CompassRose") == "0"; }));
    // The wait above is for the last of the defaults to be written, so these earlier ones can be
    // read without waits of their own. ResponseWaitTime, for example, began as 10 in the state
    // file.
    EXPECT_EQ(serverValue("ResponseWaitTime"), "2000");
    EXPECT_EQ(serverValue("Application"), "OrvixMobile");
    EXPECT_EQ(serverValue("MetadataDisplay"), "0");
    EXPECT_EQ(serverValue("Single2DView/CompassRose"), "0");
    std::vector<std::string> paths;
    for (const auto& change : waitForCommands("ChangeState")) {
        // A ChangeState without a DiffScript counts as having no diffs, which keeps childForName
        // from being followed when there is nothing to find. The conditional yields a vector by
        // value, and the loop keeps that temporary alive while it runs.
        for (const auto& diff : change->elementsForName("DiffScript").empty()
                                    ? std::vector<std::shared_ptr<ZTXmlElement>>{}
                                    : change->childForName("DiffScript")->elementsForName("Diff")) {
            if (auto path = diff->getChildText("Path")) {
                // A path may come with a closing slash; dropping it lets "/Application/" match
                // "/Application" in the list below.
                if (!path->empty() && path->back() == '/') path->pop_back();
                paths.push_back(*path);
            }
        }
    }
    const std::vector<std::string> defaults = {"/MetadataDisplay", "/ResponseWaitTime", "/Application",
                                               "/Single2DView/CompassRose", "/MipMprView/CompassRose",
                                               "/Single3DView/CompassRose"};
    // This looks for the defaults as a subsequence: next moves on only when the path it is waiting
    // for turns up, so unrelated changes in between do no harm, but a wrong order does. If
    // "/Application" came once and before "/ResponseWaitTime", next would go from 1 to 2 at
    // "/ResponseWaitTime" and then stay at 2, short of the 6 required.
    std::size_t next = 0;
    for (const auto& path : paths)
        if (next < defaults.size() && path == defaults[next]) ++next;
    EXPECT_EQ(next, defaults.size()) << ::testing::PrintToString(paths);

    // Ready to load once the layout has reported itself too.
    EXPECT_TRUE(pumpUntil([&] { return controller->imagingServiceStatus() == kImagingServiceConnected; }));
    // Checked before the notification is posted, to show that a connected service alone is not
    // enough. The test posts the notification itself, as it has no layout screen that would do so.
    EXPECT_FALSE(controller->imagingServiceReadyToLoad());
    base::NotificationCenter::defaultCenter()->postNotification(LayoutManagerUpdatedLayoutNotification);
    EXPECT_TRUE(controller->imagingServiceReadyToLoad());
    EXPECT_EQ(controller->networkActivityCount(), 0);
    // The interval asked for is one the web client takes: the floor while the user may not interact yet.
    EXPECT_DOUBLE_EQ(controller->framework()->client()->minimumRequestInterval(), 0.03);
    drainMainLoop();
    // The fragment is compared letter by letter, so its spelling has to stay as the framework
    // writes it.
    ASSERT_EQ(frameworkLines->countContaining("Mimimum Request Interval set to 0.030000"), 1u);
    EXPECT_EQ(frameworkLines->countContaining("Cannot set minimum request interval below"), 0u);
}

// With a screen scale of 1.5 the server's size 12 has to become 12 * 1.5 = 18. Writing 18 is
// itself a change to the same path, so a listener that answered its own write would go on to 27;
// the second half of the test rules that out.
TEST_F(ImagingConnectTest, TheApplicationNameIsRestoredAndTheFontIsScaledOnce) {
    auto screen = ui::Screen::mainScreen();
    const double scale = screen->scale();
    // The main screen is shared by the whole process, so its former scale is kept and put back on
    // the last line for the tests that follow.
    screen->setScale(1.5);
    auto controller = connected();
    // Both values go out in one script, so the two listeners are exercised by the same update. The
    // waits below look for values other than the ones sent, and can therefore only be met by what
    // the client writes back.
    serverDiff(modified("/Application", "SomethingElse") + modified("/MetadataFontSize", "12"));
    ASSERT_TRUE(pumpUntil([&] { return serverValue("MetadataFontSize") == "18"; }));
    ASSERT_TRUE(pumpUntil([&] { return serverValue("Application") == "OrvixMobile"; }));
    // A round trip later the size has stayed.
    controller->queueCommand("Marker", std::nullopt);
    // The Marker works as a fence. Showing that nothing more happens would otherwise need a fixed
    // sleep, while waiting for a command that is known to come gives the client time for a full
    // exchange.
    waitForCommands("Marker");
    drainMainLoop();
    // The client's tree and the server's state are separate copies, so each is read: a further
    // scaling could show in one before it reaches the other.
    EXPECT_EQ(controller->framework()->state()->getValueWithAppStatePath("/MetadataFontSize"), "18");
    EXPECT_EQ(serverValue("MetadataFontSize"), "18");
    screen->setScale(scale);
}

// The refusal is set up on the server before the connect, for one acquisition only. connected() is
// of no use here, since it also waits for the initial application state, which a refused attempt
// does not load.
TEST_F(ImagingConnectTest, ARefusedConnectIsToldWithItsStatusAndEndsNothing) {
    ASSERT_EQ(server->control("POST", "/_control/acquire?fail=503&count=1", {}, "text/plain").status, 200);
    auto controller = makeController(makeSession());
    controller->connect();
    ASSERT_TRUE(pumpUntil([&] { return !delegates[0]->statusCodes.empty(); }));
    EXPECT_EQ(delegates[0]->statusCodes, std::vector<std::int64_t>{503});
    EXPECT_FALSE(controller->zt4Connecting());
    // Anything still queued on the main loop gets its turn here, so that the checks for no ended
    // session and no open activity do not pass merely because they come too early.
    drainMainLoop();
    EXPECT_TRUE(app->callsNamed("endSessionWithTitle").empty());
    EXPECT_EQ(controller->networkActivityCount(), 0);
    EXPECT_FALSE(controller->initialAppStateLoaded());
}

// Losing the server after a successful connect takes another way out than a refused connect: the
// application is asked to end its session, with a title and a message for the user.
TEST_F(ImagingConnectTest, ASessionLostAfterConnectingEndsTheApplicationSession) {
    auto controller = connected();
    server->stop();
    // The loss has to be noticed by the client itself, which may take a while, so this wait is
    // given a limit of its own instead of the default.
    ASSERT_TRUE(pumpUntil([&] { return !app->callsNamed("endSessionWithTitle").empty(); }, 60));
    auto call = app->callsNamed("endSessionWithTitle")[0];
    EXPECT_EQ(call.arguments["title"].textValue(), "Network Error");
    EXPECT_EQ(call.arguments["message"].textValue(), "Unable to contact server");
    // The one status is the 200 from connecting. A later loss must not be told as a second result
    // of the same attempt.
    EXPECT_EQ(delegates[0]->statusCodes.size(), 1u);
    EXPECT_EQ(controller->networkActivityCount(), 0);
}

TEST_F(ImagingConnectTest, AConnectDuringASlowDisconnectIsRefused) {
    // The delay is set before the session is acquired and holds back the answer to its delete for
    // three seconds, which leaves ample time for the second connect to fall inside the disconnect.
    ASSERT_EQ(server->control("POST", "/_control/acquire?deleteDelayMs=3000&count=1", {}, "text/plain").status, 200);
    auto controller = connected();
    controller->disconnect();
    // This is the precondition of the whole test: if the disconnect had already finished, the
    // connect below would be an ordinary one and the refusal would not be tested.
    ASSERT_TRUE(controller->ztClientDisconnectionInProgress());
    controller->connect();
    EXPECT_TRUE(log.contains("WARNING Cannot connect. Still trying to disconnect previous session."));
    // The refused connect must leave everything as the disconnect did: no task manager, no service
    // status, no attempt under way. The single status code still comes from the first, successful
    // connect.
    EXPECT_EQ(controller->taskManager(), nullptr);
    EXPECT_EQ(controller->imagingServiceStatus(), 0u);
    EXPECT_FALSE(controller->zt4Connecting());
    EXPECT_EQ(delegates[0]->statusCodes.size(), 1u);
}

// A part that cannot be parsed must cost only itself. Each round pushes one bad part and then a
// good change, and the change arriving shows that the client still reads what the server sends.
TEST_F(ImagingConnectTest, ARefusedSessionManagerStatePartIsDroppedAndTheSessionGoesOn) {
    auto controller = connected();
    // One collector serves both rounds. As the two refusals have different texts, each can still
    // be expected exactly once.
    const auto lines = FrameworkLines::create();
    struct Case {
        const char* type;
        const char* body;
        const char* refusal;
    };
    // Each case has a single thing wrong: the first sends well-formed XML under the wrong type,
    // the second the right type with a tag that is not closed. That way each refusal can be traced
    // to one cause.
    const Case cases[] = {
        {"text/plain", "<SessionManagerState/>", "parseSessionManagerState: mimeType must be text/xml!"},
        {"text/xml", "<SessionManagerState", "parseSessionManagerState: NULL doc"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The type under test goes into the query, for the part that the server pushes on; the
        // last argument only describes the body of this control request.
        const auto answer = server->control(
            "POST", "/_control/push?session=" + sessionKey() + "&description=SessionManagerState&type=" + c.type, c.body,
            "text/plain");
        ASSERT_EQ(answer.status, 200) << answer.body;
        // A change after it still reaches the state tree.
        const std::string value = std::to_string(4000 + ++round);
        // The value differs in each round, 4001 and then 4002, so the wait cannot be met by what
        // the round before left in the tree.
        serverDiff(modified("/ResponseWaitTime", value));
        ASSERT_TRUE(pumpUntil([&] {
            return controller->framework()->state()->getValueWithAppStatePath("/ResponseWaitTime") ==
                   std::optional<std::string>(value);
        }));
        // The change was sent after the bad part, so once it is visible the part has been dealt
        // with, and draining the loop delivers the line that was logged about it.
        drainMainLoop();
        EXPECT_EQ(lines->countContaining(c.refusal), 1u) << ::testing::PrintToString(lines->lines());
        EXPECT_TRUE(controller->ztClientIsConnected());
    }
    EXPECT_TRUE(app->callsNamed("endSessionWithTitle").empty());
}

// Both ways of disconnecting are tried against an attempt that is still waiting for its answer. In
// each the viewer has to be told of the cancellation exactly once, even though the server's late
// answer may arrive afterwards.
TEST_F(ImagingConnectTest, ADisconnectWhileConnectingEndsItsActivityAndSettlesTheAttemptWithoutAnError) {
    // The delay of 1.5 seconds keeps each attempt open long enough to be interrupted, and the
    // count of 2 covers one acquisition for each round of the loop.
    ASSERT_EQ(server->control("POST", "/_control/acquire?delayMs=1500&count=2", {}, "text/plain").status, 200);
    for (const bool synchronously : {false, true}) {
        SCOPED_TRACE(synchronously ? "synchronously" : "at once");
        auto controller = makeController(makeSession());
        controller->connect();
        ASSERT_TRUE(controller->zt4Connecting());
        // Having called connect() is not enough: the client must have reached its connecting state
        // with its activities counted, or the disconnect would come before there is anything to
        // cancel.
        ASSERT_TRUE(pumpUntil([&] {
            return controller->framework()->client()->sessionState() == ZTSessionStateConnecting &&
                   controller->networkActivityCount() == 2;
        }));
        controller->disconnectSynchronously(synchronously);
        EXPECT_FALSE(controller->zt4Connecting());
        // Nothing is pumped between the disconnect and this check, so the cancellation has to be
        // told before the call returns, in both modes. Each round makes a new controller, hence
        // the newest delegate.
        EXPECT_EQ(delegates.back()->statusCodes, std::vector<std::int64_t>{ImagingServiceConnectionCancelledStatusCode});
        // Waiting until the client has come to rest gives a late result of the attempt the chance
        // to show up, before the count of status codes is read again.
        ASSERT_TRUE(pumpUntil([&] {
            auto client = controller->framework()->client();
            return !client->isConnected() && !client->disconnectionInProgress() &&
                   client->sessionState() != ZTSessionStateConnecting;
        }));
        drainMainLoop();
        EXPECT_EQ(controller->networkActivityCount(), 0);
        EXPECT_EQ(delegates.back()->statusCodes.size(), 1u) << "the attempt is settled once";
        EXPECT_TRUE(app->callsNamed("endSessionWithTitle").empty());
    }
}

TEST_F(ImagingConnectTest, TheEndOfASessionIsAnsweredWithoutAnError) {
    // As a session ends: the viewer lets its imaging session go, then the shell ends it and waits; each of the
    // two deletes of the session is answered as a success. The server holds its answer to the first for a while, so
    // that the second is sent while the first is still on its way, however slowly this thread runs.
    ASSERT_EQ(server->control("POST", "/_control/acquire?deleteDelayMs=1000&count=1", {}, "text/plain").status, 200);
    auto controller = connected();
    // Created after connecting, so that lines logged while the session was being opened cannot add
    // to the counts below.
    const auto lines = FrameworkLines::create(ZTLogFlagError | ZTLogFlagNetwork);
    // The first call returns while the server is still holding its answer, and the second then
    // runs into a disconnect already in progress. Swapping the two would leave nothing on its way
    // for the second to meet.
    controller->disconnect();
    controller->disconnectSynchronously(true);
    auto client = controller->framework()->client();
    ASSERT_TRUE(pumpUntil([&] { return !client->isConnected() && !client->disconnectionInProgress(); }));
    ASSERT_TRUE(pumpUntil([&] { return lines->countContaining("The disconnect request completed") == 2; }))
        << ::testing::PrintToString(lines->lines());
    // This says something only after both completions have been seen; checked earlier, it could
    // pass before a failure had been logged.
    EXPECT_EQ(lines->countContaining("disconnect failed"), 0u) << ::testing::PrintToString(lines->lines());
    EXPECT_EQ(controller->networkActivityCount(), 0);
}

// The session is made without credentials, and SetUp has emptied the cookie jar, so the client has
// nothing to identify itself with. The attempt must still settle with a status, which may be
// anything but 200.
TEST_F(ImagingConnectTest, WithoutCredentialsNoAuthorizationIsSent) {
    auto controller = makeController(makeSession("4.1.0", false));
    controller->connect();
    ASSERT_TRUE(pumpUntil([&] { return !delegates[0]->statusCodes.empty(); }));
    auto acquisitions = controlXml(*server, "/_control/acquisitions");
    ASSERT_TRUE(acquisitions);
    for (const auto& request : acquisitions->elementsForName("request")) {
        EXPECT_EQ(request->attributeForName("authorized")->stringValue(), "false");
    }
    EXPECT_NE(delegates[0]->statusCodes[0], 200);
}

// This is the counterpart of the test before it: again no credentials and no authorization on the
// requests, but with a sign-in cookie in the shared jar the connect succeeds.
TEST_F(ImagingConnectTest, AFormSignInCookieOpensTheSessionWithoutCredentials) {
    // The form login as the browser-less sign-in does it; its cookie goes into the process's jar.
    httplib::Client http("127.0.0.1", server->port());
    httplib::Params form{{"j_username", server->user()}, {"j_password", server->password()}};
    auto answer = http.Post("/login", form);
    ASSERT_TRUE(answer);
    std::vector<std::string> cookies;
    // A response may carry several Set-Cookie headers, and the client library keeps them as
    // separate entries, so all of them are collected.
    for (const auto& [name, value] : answer->headers)
        if (name == "Set-Cookie") cookies.push_back(value);
    ASSERT_FALSE(cookies.empty());
    // The address of the login request goes along with the cookies, so that the store can tell
    // which server and path they belong to.
    net::CookieStore::shared()->setCookiesFromResponse(cookies, *net::URL::parse(server->baseURL() + "/login"));

    auto controller = makeController(makeSession("4.1.0", false));
    controller->connect();
    ASSERT_TRUE(pumpUntil([&] { return !delegates[0]->statusCodes.empty(); }));
    EXPECT_EQ(delegates[0]->statusCodes[0], 200);
    auto acquisitions = controlXml(*server, "/_control/acquisitions");
    ASSERT_TRUE(acquisitions);
    for (const auto& request : acquisitions->elementsForName("request")) {
        EXPECT_EQ(request->attributeForName("authorized")->stringValue(), "false");
    }
    ASSERT_TRUE(pumpUntil([&] { return controller->initialAppStateLoaded(); }));
    // Its "JSESSIONID" goes with the loads, and never into the log.
    controller->cmdLoadData([] {
        auto s = Series::create();
        s->setStudyInstanceUID(kChestStudy);
        s->setSeriesInstanceUID(kLungSeries);
        return s;
    }(), std::nullopt, nullptr);
    auto loads = waitForCommands("LoadData");
    ASSERT_EQ(loads.size(), 1u);
    const auto cookie = loads[0]->getChildText("SessionCookie");
    ASSERT_TRUE(cookie);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(cookie->rfind("JSESSIONID=", 0), 0u);
    const std::string value = cookie->substr(std::string("JSESSIONID=").size());
    // An empty value would be found at position 0 of every log line, and the loop below would then
    // fail for the wrong reason.
    ASSERT_FALSE(value.empty());
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(value), std::string::npos) << line;
}

// One host session serves all the cases, while each case gets a share, a participant and a
// delegate of its own. A successful join is then checked for what it sends; a failed one for the
// message it gives and for leaving the application's session alone.
TEST_F(ImagingConnectTest, JoiningASharedSession) {
    struct Case {
        const char* name;
        const char* password;
        bool withdraw;
        const char* failure;  // null: the join succeeds
    };
    const std::vector<Case> cases = {
        {"share and password", "secret", false, nullptr},
        {"withdrawn share", "secret", true, "This collaboration session is no longer available."},
        {"wrong password", "wrong", false, "Failed to join the collaboration session."},
    };
    auto host = connected();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string share = createShare(host, "secret");
        ASSERT_FALSE(share.empty());
        // The share is withdrawn after it was created and before the join, so the address was a
        // valid one and only the withdrawal can explain the failure.
        if (c.withdraw) {
            httplib::Client http("127.0.0.1", server->port());
            http.set_basic_auth(server->user(), server->password());
            // Only the path is passed, as the client already knows the host: for an address that
            // ends in "/zentile/share/abc" it is "/zentile/share/abc".
            auto answer = http.Delete(share.substr(share.find("/zentile/share/")));
            ASSERT_TRUE(answer);
            ASSERT_EQ(answer->status, 200);
        }
        auto info = invitation(share, c.password);

        auto participant = makeController(makeSession());
        auto delegate = std::make_shared<JoinDelegate>();
        // Set before joining, because the delegate records only what is reported to it from then
        // on.
        participant->collaborationModel()->setDelegate(delegate);
        // The connections that sent batches before the join are the host's (and earlier participants').
        auto before = controlXml(*server, "/_control/batches");
        ASSERT_TRUE(before && before->attributeForName("next"));
        // Taken before the join and handed back later as "since", which limits the second reading
        // to batches sent from here on. That alone does not single out the participant, since the
        // host goes on sending, so the known connections are remembered too.
        const std::string since = before->attributeForName("next")->stringValue().value_or("0");
        std::set<std::string> earlierConnections;
        for (const auto& batch : before->elementsForName("batch"))
            if (auto connection = batch->attributeForName("connection"))
                earlierConnections.insert(connection->stringValue().value_or(""));
        participant->joinSession(info);
        if (!c.failure) {
            ASSERT_TRUE(pumpUntil([&] { return participant->initialAppStateLoaded(); }));
            EXPECT_EQ(participant->collaborationModel()->collaboratingType(), CollaboratingTypeParticipant);
            EXPECT_EQ(delegate->types, std::vector<std::uint64_t>{CollaboratingTypeParticipant});
            EXPECT_FALSE(participant->isAllowedToInteract());
            // The participant wrote its name, and none of the defaults.
            auto manager = participant->framework()->collaborationManager();
            // The name is read through the host's manager, so it has to have travelled from the
            // participant by way of the server. Until the participant has a session id there is
            // nobody to look up, and the wait goes on.
            ASSERT_TRUE(pumpUntil([&] {
                auto own = manager->sessionId();
                if (!own) return false;
                auto userInfo = host->framework()->collaborationManager()->getSessionUserInfo(*own);
                return userInfo && userInfo->getChildText("name") == std::optional<std::string>("Ann");
            }));
            // Nothing the participant's connection sent touches a default.
            const std::vector<std::string> defaults = {"/MetadataDisplay", "/ResponseWaitTime", "/Application",
                                                       "/Single2DView/CompassRose", "/MipMprView/CompassRose",
                                                       "/Single3DView/CompassRose"};
            auto after = controlXml(*server, "/_control/batches?since=" + since);
            ASSERT_TRUE(after);
            std::size_t participantBatches = 0;
            for (const auto& batch : after->elementsForName("batch")) {
                auto connection = batch->attributeForName("connection");
                // Batches without a connection are left out as well, because nothing shows whose
                // they are.
                if (!connection || earlierConnections.count(connection->stringValue().value_or(""))) continue;
                ++participantBatches;
                auto commands = batch->childForName("commands");
                if (!commands) continue;
                for (const auto& change : commands->elementsForName("command")) {
                    // An absent type compares unequal to the wanted one, so such a command is
                    // passed over just like one of another type.
                    if (change->getChildText("__Type") != std::optional<std::string>("ChangeState")) continue;
                    auto script = change->childForName("DiffScript");
                    if (!script) continue;
                    for (const auto& diff : script->elementsForName("Diff")) {
                        auto path = diff->getChildText("Path").value_or("");
                        if (!path.empty() && path.back() == '/') path.pop_back();
                        EXPECT_EQ(std::count(defaults.begin(), defaults.end(), path), 0) << path;
                    }
                }
            }
            // The loop would also pass if its filter let no batch through; this check makes sure
            // that it had something to examine.
            EXPECT_GT(participantBatches, 0u) << "the participant's own batches were not told apart";
        } else {
            ASSERT_TRUE(pumpUntil([&] { return !delegate->failures.empty(); }));
            EXPECT_EQ(delegate->failures, std::vector<std::string>{c.failure});
            EXPECT_EQ(participant->collaborationModel()->collaboratingType(), CollaboratingTypeNone);
            EXPECT_TRUE(app->callsNamed("endSessionWithTitle").empty());
        }
        // Holds for both outcomes: a join that fails has to end its activities just as one that
        // succeeds.
        EXPECT_EQ(participant->networkActivityCount(), 0);
    }
}

// The same load is sent twice, before and after the host's grant, so that the difference in
// outcome can only come from the right to interact. The first one stays pending on the client and
// shifts the later counts by one.
TEST_F(ImagingConnectTest, AParticipantActsOnlyOnceTheHostGrantsIt) {
    auto host = connected();
    const std::string share = createShare(host, "secret");
    ASSERT_FALSE(share.empty());
    auto info = invitation(share, "secret");
    auto participant = makeController(makeSession());
    auto delegate = std::make_shared<JoinDelegate>();
    participant->collaborationModel()->setDelegate(delegate);
    participant->joinSession(info);
    ASSERT_TRUE(pumpUntil([&] { return participant->initialAppStateLoaded(); }));
    auto own = participant->framework()->collaborationManager()->sessionId();
    ASSERT_TRUE(own);

    // Without the right, the server gives the participant's load no effect: no task is listed.
    auto hostManager = host->framework()->collaborationManager();
    // The grant below is made through the host's manager, so the host must have learnt of the
    // participant first.
    ASSERT_TRUE(pumpUntil([&] { return hostManager->getSessionUserInfo(*own) != nullptr; }));
    EXPECT_FALSE(participant->isAllowedToInteract());
    auto lung = Series::create();
    lung->setStudyInstanceUID(kChestStudy);
    lung->setSeriesInstanceUID(kLungSeries);
    participant->cmdLoadData(lung, std::nullopt, nullptr);
    // The load does reach the server. The empty task list below is therefore the server's
    // decision, and not a command held back by the client.
    ASSERT_EQ(waitForCommands("LoadData").size(), 1u);
    participant->queueCommand("Marker", std::nullopt);
    // Waiting for a command queued after the load gives the server time to act on the load before
    // its state is read.
    waitForCommands("Marker");
    auto state = controlXml(*server, "/_control/state?session=" + sessionKey());
    ASSERT_TRUE(state && state->childForName("TaskList"));
    EXPECT_TRUE(state->childForName("TaskList")->children().empty());

    // The host's grant reaches the participant's model; its next load runs and is acknowledged, and a joined
    // session posts no completion of its own.
    setSessionCanInteract(*hostManager, *own, true);
    ASSERT_TRUE(pumpUntil([&] { return participant->isAllowedToInteract(); }));
    int completions = 0;
    auto observer = std::make_shared<Observer>();
    // The block refers to a local variable, so the observer has to be removed before this test
    // returns; the observer object itself only serves to identify the registration.
    base::NotificationCenter::defaultCenter()->addObserver(observer, ImagingDataLoadCompleteNotification, nullptr,
                                                           [&](const base::Notification&) { ++completions; });
    EXPECT_EQ(participant->taskManager()->pendingTaskCount(), 1u);  // the refused load was never listed
    participant->cmdLoadData(lung, std::nullopt, nullptr);
    // The refused load and the new one make 2. The acknowledged one leaves the list again, so the
    // wait below is for 1 and not for 0.
    ASSERT_EQ(participant->taskManager()->pendingTaskCount(), 2u);
    // Listed this time; both clients follow the task list, so each acknowledges it.
    ASSERT_TRUE(pumpUntil([&] { return participant->taskManager()->pendingTaskCount() == 1u; }));
    EXPECT_GE(waitForCommands("AcknowledgeTask").size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return participant->currentLoadingTaskState() == 4u; }));
    // The absence of a completion is judged only after the task has reached its state and the
    // queued work has run; earlier, a zero would prove nothing.
    drainMainLoop();
    EXPECT_EQ(completions, 0);
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());

    // Participants sort by the join times the server wrote: the host first.
    auto sorted = sortedParticipants(*hostManager);
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(*sorted[0]->sessionId(), *hostManager->sessionId());
    EXPECT_EQ(*sorted[1]->sessionId(), *own);
    EXPECT_EQ(sorted[1]->name(), "Ann");
    EXPECT_TRUE(sorted[1]->interact());
    // The comparison is strict: with equal join times the order checked above would not be settled
    // by time.
    EXPECT_LT(sorted[0]->joinTime(), sorted[1]->joinTime());
}

}  // namespace
}  // namespace orvixtest::imaging
