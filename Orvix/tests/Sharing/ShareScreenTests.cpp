// The share screen on a shared session of the reference server: a host signed in with the server's session
// cookie starts a collaboration by showing the screen, participants join through the link the server redirects a
// browser to, and the host's list and controls act on them; a share address the screen cannot use is reported and
// the collaboration ended; End Session ends the share for good; a participant's own screen offers no controls.
#include <gtest/gtest.h>

#include <httplib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "Orvix/Sharing/CollaborationShareLink.h"
#include "Sharing/CollaborationTestSupport.h"
#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Orvix/URLs/URLHelpers.h"
#include "platform/net/CookieStore.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/Pasteboard.h"
#include "Orvix/Sharing/OrvixCollaborationLoginViewController.h"
#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Servers/Server.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixAppController.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "platform/net/URLCredential.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/BarButtonItem.h"
#include "support/LogCapture.h"
#include "support/RecordingMailComposeViewController.h"
#include "support/ScopedDefaultLogger.h"
#include "support/TemporaryDirectory.h"
#include "support/TerminalCapture.h"
#include "Orvix/Logging/Logger.h"
#include "platform/desktop/DesktopURLOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/Toolbar.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::collaboration {
namespace {

using imaging::commandsOfType;
using imaging::controlXml;

// Fixture for a host on a shared session of the server. SetUp() fills host and cookie;
// startHosting() fills screen, shareAddress and token, so a test that uses the link or searches
// for the token calls it first. It runs inside ASSERT_NO_FATAL_FAILURE there, because a failed
// ASSERT only returns from the helper it stands in and the test would go on with an empty token.
class ShareScreenTest : public CollaborationScreenTest {
protected:
    // The form login comes before the connection, so the session cookie is already in the shared
    // store when the host's session and screen are made.
    void SetUp() override {
        CollaborationScreenTest::SetUp();
        signInHostsBrowserSession();
        host = connected();
        // Both identifiers arrive with the server's state and are null until then, so each is
        // checked before it is dereferenced. The identifiers are compared by value. Once they
        // match, the server regards this session as the owner, which the tests need before they
        // show the host's screen.
        ASSERT_TRUE(pumpUntil([&] {
            auto manager = host->framework()->collaborationManager();
            return manager->ownerSession() && manager->sessionId() && *manager->ownerSession() == *manager->sessionId();
        }));
    }

    // The form login of the server's application: its signed-in "JSESSIONID" in the shared cookie store.
    void signInHostsBrowserSession() {
        // The HTTP client here knows nothing of the application's cookie store, so the answer's
        // "Set-Cookie" header is handed over by hand below.
        httplib::Client http("127.0.0.1", server->port());
        auto answer = http.Post("/login", httplib::Params{{"j_username", server->user()}, {"j_password", server->password()}});
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->has_header("Set-Cookie"));
        // Stored and read back under the same URL, the server's root, so that the lookup finds
        // what was just stored.
        net::CookieStore::shared()->setCookiesFromResponse({answer->get_header_value("Set-Cookie")},
                                                           *net::URL::parse(server->baseURL() + "/"));
        // A missing cookie becomes an empty string and stops the setup. The log checks could not
        // work with one: find("") returns 0 for any line, so each line would seem to hold the
        // cookie.
        cookie = tovJSessionID(*net::URL::parse(server->baseURL() + "/")).value_or("");
        ASSERT_FALSE(cookie.empty());
    }

    // Shows the host's screen and waits until the server's start has made the user the host.
    void startHosting() {
        // The role changes only with the server's answer, so showing the screen is not enough and
        // the loop is pumped until the model says host. The share address is then read from the
        // server's state, not from the screen, which gives the tests a source for the token that
        // does not depend on the link under test.
        screen = makeScreen(host);
        present(screen);
        ASSERT_TRUE(pumpUntil([&] { return host->collaborationModel()->collaboratingType() == CollaboratingTypeHost; }));
        ASSERT_TRUE(screen->shareUrl());
        shareAddress = serverValue("/Collaboration/ShareURL").value_or("");
        const auto at = shareAddress.find("/zentile/share/");
        ASSERT_NE(at, std::string::npos);
        token = shareAddress.substr(at + std::string("/zentile/share/").size());
    }

    // What a browser that opens the link is sent on to: status and location.
    std::pair<int, std::string> openInBrowser(const std::string& link) {
        // The link must start with this server's origin, which is cut off to leave the path and
        // query for the request. The client does not follow redirects by default, so the 302 and
        // its "Location" stay readable. A foreign origin or a failed request gives -1, which
        // matches no expected status.
        const std::string origin = server->baseURL();
        if (link.rfind(origin, 0) != 0) return {-1, {}};
        httplib::Client http("127.0.0.1", server->port());
        auto answer = http.Get(link.substr(origin.size()));
        if (!answer) return {-1, {}};
        return {answer->status, answer->get_header_value("Location")};
    }

    // A participant that joins through the application's launch address, signed in with the name and e-mail.
    std::shared_ptr<ImagingServiceController> join(const std::string& launchAddress, const std::string& name,
                                                   const std::string& email) {
        // "orvix://HOST:PORT/zentile/share/T?share_password=P": the share's path and password on this server.
        const auto path = launchAddress.find("/zentile/share/");
        // Both markers are looked up before anything is cut out. If either is missing the result
        // is null, which callers must check before they use the participant.
        const auto query = launchAddress.find("?share_password=");
        EXPECT_EQ(launchAddress.rfind("orvix://127.0.0.1:" + std::to_string(server->port()), 0), 0u) << launchAddress;
        if (path == std::string::npos || query == std::string::npos) return nullptr;
        auto info = CollaborationInfo::create();
        info->setSharedURL(net::URL::parse(server->baseURL() + "/"));
        info->setSharedPath(launchAddress.substr(path + 1, query - path - 1));
        info->setSharedPassword(launchAddress.substr(query + std::string("?share_password=").size()));
        info->setName(name);
        info->setEmail(email);
        auto participant = makeController(makeSession());
        participant->joinSession(info);
        auto framework = participant->framework();
        // Waits on both sides: the participant's state must be initialised and have a session
        // identifier, and the host's manager must list that session with the e-mail. When join()
        // returns normally the host therefore knows the participant, and a test can look at the
        // host's list or join the next one.
        EXPECT_TRUE(pumpUntil([&] {
            auto session = framework->collaborationManager()->sessionId();
            if (!framework->isStateInitialized() || !session) return false;
            auto info = host->framework()->collaborationManager()->getSessionUserInfo(*session);
            return info && info->getChildText("email") == email;
        }));
        return participant;
    }
    // The identifier comes from the controller's own framework but names the session on every
    // side, so the tests also use it to look a participant up in the host's manager.
    static ZTGuid::Ref ownSession(const std::shared_ptr<ImagingServiceController>& controller) {
        return controller->framework()->collaborationManager()->sessionId();
    }
    // A space item is written as "|", so a comparison covers the layout as well as the titles:
    // {"|", "End Session"} means that the button stands behind the space.
    std::vector<std::string> toolbarTitles() {
        std::vector<std::string> titles;
        for (const auto& item : screen->bottomToolbar()->items())
            titles.push_back(item->isSpace() ? "|" : item->title());
        return titles;
    }

    std::shared_ptr<ImagingServiceController> host;
    // The value alone, without its name; the start command is expected to carry "JSESSIONID=" in
    // front of it.
    std::string cookie;
    // The address as the server publishes it under "/Collaboration/ShareURL". The link the screen
    // offers, screen->shareUrl(), is a different string made from it.
    std::string shareAddress;
    std::string token;
};

// Checks the start command as the server received it, then the state it leaves on the host, then
// that a second showing sends no other start.
TEST_F(ShareScreenTest, ShowingTheScreenStartsOneCollaborationWithTheSessionsAddressAndCookie) {
    ASSERT_NO_FATAL_FAILURE(startHosting());
    auto starts = waitForCommands("StartCollaboration");
    ASSERT_EQ(starts.size(), 1u);
    const std::string sessionUrl = host->framework()->client()->sessionUrl();
    const auto& start = starts[0];
    EXPECT_EQ(start->getChildText("connectionUrl"), sessionUrl);
    EXPECT_EQ(start->getChildText("Uri"), server->baseURL());
    // An absent password element and an empty one both pass.
    EXPECT_EQ(start->getChildText("password").value_or(""), "");
    EXPECT_EQ(start->getChildText("descriptor"), "orvix collaboration session");
    EXPECT_EQ(start->getChildText("timeout"), "86400000");
    EXPECT_EQ(start->getChildText("SessionCookie"), "JSESSIONID=" + cookie);

    // The host's link, its cursor and markup shown, the host sharing images.
    EXPECT_EQ(screen->shareUrl(), server->baseURL() + "/launch?action=joincollaboration&CollaborationToken=" + token +
                                      "&share_password=");
    auto manager = host->framework()->collaborationManager();
    EXPECT_TRUE(manager->ownCursorVisible());
    EXPECT_TRUE(manager->getMarkupVisible(manager->sessionId()));
    // The cursor and markup above are read from the host's own manager at once, while this value
    // is read from the server and needs time to get there.
    EXPECT_TRUE(pumpUntil([&] { return serverValue("/Collaboration/HostSharingImages") == "true"; }));
    EXPECT_TRUE(screen->inviteButton()->isEnabled());
    EXPECT_EQ(toolbarTitles(), (std::vector<std::string>{"|", "End Session"}));
    EXPECT_EQ(names(), std::vector<std::string>{"Host"});

    // Shown again (and with a call running) it starts nothing more, and offers the call.
    host->setIsAudioVideoSessionStarted(true);
    root->dismissViewControllerAnimated(false);
    present(screen);
    EXPECT_EQ(toolbarTitles(), (std::vector<std::string>{"Audio/Video", "|", "End Session"}));
    // "Ping" serves as a marker. A second start would have been queued by the showing above, ahead
    // of it, so the starts are counted only once the marker has arrived; a count taken at once
    // could miss one still on its way.
    host->queueCommand("Ping", std::nullopt);
    waitForCommands("Ping");
    EXPECT_EQ(commandsOfType(controlXml(*server, "/_control/batches"), "StartCollaboration").size(), 1u);
    screen->audioVideoButtonPushed(nullptr);
    EXPECT_EQ(collaborationDelegate->audioVideo, 1);

    // Neither the cookie nor the share's token reaches a log line.
    for (const auto& line : log.lines()) {
        // The log is searched at the end, when the start, the link and the second showing have all
        // had their chance to write to it.
        EXPECT_EQ(line.find(cookie), std::string::npos) << line;
        EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
}

// Follows one share with two participants: the links lead to the launch address, both join, and
// each control is checked where its effect must arrive, in the participant's own framework or in
// the server's state. The steps build on one another, because the row numbers and the "Ping"
// counts depend on what came before.
TEST_F(ShareScreenTest, ParticipantsJoinThroughTheLinkAndTheHostsControlsActOnThem) {
    ASSERT_NO_FATAL_FAILURE(startHosting());
    // A browser that opens either form of the link is sent on to the application's launch address.
    const std::string launch = "orvix://127.0.0.1:" + std::to_string(server->port()) + "/zentile/share/" + token +
                               "?share_password=";
    EXPECT_EQ(openInBrowser(*screen->shareUrl()), (std::pair<int, std::string>{302, launch}));
    collaborationDelegate->simplified = false;
    // The legacy link is made straight from the server's address; the argument false selects the
    // older form, which keeps "/zentile" and puts "orvix/" in front of "share/".
    const auto legacy = collaborationLinkFromShareAddress(shareAddress, false);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(*legacy, server->baseURL() + "/zentile/orvix/share/" + token + "?share_password=");
    EXPECT_EQ(openInBrowser(*legacy), (std::pair<int, std::string>{302, launch}));

    // join() returns only after the host has seen the participant, so joining one after the other
    // settles the order of the list: row 0 is the host, row 1 Ann and row 2 Bob, as the steps
    // below assume.
    auto ann = join(launch, "Ann", "ann@example.org");
    ASSERT_TRUE(ann);
    auto bob = join(launch, "Bob", "bob@example.org");
    ASSERT_TRUE(bob);
    EXPECT_EQ(ann->collaborationModel()->collaboratingType(), CollaboratingTypeParticipant);
    // The list follows the sessions as the host's state hears of them.
    const std::vector<std::string> expected{"Host", "Ann", "Bob"};
    EXPECT_TRUE(pumpUntil([&] { return names() == expected; }));
    // The wait above only says true or false; comparing once more prints the names that were
    // really there when it fails.
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(row(1)->emailLabel()->text(), "ann@example.org");
    EXPECT_EQ(*row(1)->sessionId(), *ownSession(ann));

    // The host grants Ann the right to interact and hides her cursor: both reach her.
    ui::TouchSimulator touches(window);
    // The tap changes the host's state, which travels through the server to Ann. Both of her views
    // of it are checked, the collaboration model and the manager.
    touches.tapView(row(1)->canInteractButton());
    auto annManager = ann->framework()->collaborationManager();
    EXPECT_TRUE(pumpUntil([&] { return ann->collaborationModel()->collaborationCanInteract(); }));
    EXPECT_TRUE(getSessionCanInteract(*annManager, *ownSession(ann)));
    // The value before the tap is kept because the button toggles. Expecting its opposite makes
    // the check independent of whether the cursor was shown at first.
    const bool shown = host->framework()->collaborationManager()->getMarkupVisible(ownSession(ann));
    touches.tapView(row(1)->cursorButton());
    EXPECT_TRUE(pumpUntil([&] { return annManager->getMarkupVisible(ownSession(ann)) == !shown; }));

    // Bob grants himself the right: the server refuses it, so the host's list never shows it.
    auto bobManager = bob->framework()->collaborationManager();
    // This sets the right in Bob's own copy of the state only; the queued update carries it to the
    // server. The "Ping" behind it shows when the server has had the update, and draining the main
    // loop lets the host handle what has come in before its list is read.
    setSessionCanInteract(*bobManager, *ownSession(bob), true);
    bob->queueServerStateUpdate();
    bob->queueCommand("Ping", std::nullopt);
    waitForCommands("Ping");
    drainMainLoop();
    EXPECT_FALSE(getSessionCanInteract(*host->framework()->collaborationManager(), *ownSession(bob)));
    EXPECT_FALSE(row(2)->canInteractButton()->imageForState(ui::ControlStateNormal) == nullptr);
    EXPECT_TRUE(shows(*row(2)->canInteractButton(), "CollaborationInteractOff"));

    // The host removes Ann: she is told, and what she changes afterwards has no effect.
    const auto before = serverValue("/Collaboration/HostSharingImages");
    // The call the table makes when a row is deleted, with section 0 and row 1, which is Ann. Her
    // own manager must then show her as removed.
    screen->tableViewCommitEditingStyle(*screen->participantTableView(), ui::TableViewCellEditingStyle::Delete, {0, 1});
    EXPECT_TRUE(pumpUntil([&] { return getSessionIsRemoved(*annManager, *ownSession(ann)); }));
    ann->setAppStatePathWithValue(kCollaborationHostSharingImagesPath, "false");
    ann->queueServerStateUpdate();
    ann->queueCommand("Ping", std::nullopt);
    // The server's batches keep the commands of the whole test, and Bob's "Ping" is already among
    // them, so Ann's is the second. Waiting for one would return at once, before her change had
    // reached the server.
    waitForCommands("Ping", 2);
    EXPECT_EQ(serverValue("/Collaboration/HostSharingImages"), before);
}

// Separates what the screen does at once from what waits for the server. The dismissal, the
// delegate call and the emptied list follow directly from the action, while the role and the link
// go only when the server reports the end.
TEST_F(ShareScreenTest, EndSessionClosesTheScreenAndTheRoleEndsOnlyWithTheServersFalse) {
    ASSERT_NO_FATAL_FAILURE(startHosting());
    const std::string launch = "orvix://127.0.0.1:" + std::to_string(server->port()) + "/zentile/share/" + token +
                               "?share_password=";
    auto endItem = screen->bottomToolbar()->items().back();
    ASSERT_EQ(endItem->title(), "End Session");
    endItem->performAction();
    EXPECT_EQ(presentedDelegate->dismissals, 1);
    EXPECT_EQ(collaborationDelegate->ended, 1);
    // Read before the loop is pumped again, so no answer from the server can have been handled
    // yet. Moved below the next wait, this check could find the role already gone.
    EXPECT_EQ(host->collaborationModel()->collaboratingType(), CollaboratingTypeHost) << "until the server says so";
    EXPECT_FALSE(screen->participants());
    EXPECT_EQ(waitForCommands("EndCollaboration").size(), 1u);
    EXPECT_TRUE(pumpUntil([&] { return host->collaborationModel()->collaboratingType() == CollaboratingTypeNone; }));
    EXPECT_FALSE(screen->shareUrl());
    EXPECT_EQ(serverValue("/Collaboration/Started"), "false");
    EXPECT_FALSE(host->framework()->collaborationManager()->getMarkupVisible(host->framework()->collaborationManager()->sessionId()));
    EXPECT_TRUE(pumpUntil([&] { return serverValue("/Collaboration/HostSharingImages") == "false"; }));
    // The link no longer joins.
    EXPECT_EQ(openInBrowser(server->baseURL() + "/launch?action=joincollaboration&CollaborationToken=" + token +
                            "&share_password=")
                  .first,
              404);
    // The token is also asked for at the share's own resolve address, since a 404 for the launch
    // link alone would not show that the share itself is gone.
    httplib::Client http("127.0.0.1", server->port());
    auto resolved = http.Post("/zentile/share/resolveUrl/" + token, "", "text/plain");
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->status, 404);
}

// Has the server answer the start in two unusable ways, one after the other on the same host and
// screen. startHosting() is not used, because it requires the very role and link that must not
// come about here.
TEST_F(ShareScreenTest, AShareAddressTheScreenCannotUseIsReportedAndTheCollaborationEnded) {
    for (const char* script : {"noShareUrl", "noSharePath"}) {
        SCOPED_TRACE(script);
        auto answer = server->control("POST", "/_control/viewer?session=" + sessionKey() + "&startCollaboration=" + script);
        ASSERT_EQ(answer.status, 200) << answer.body;
        // Commands add up over both passes, so the number of ends so far is the baseline. The
        // first pass goes from 0 to 1 and the second from 1 to 2; a fixed count of 1 would be met
        // in the second pass by the end from the first.
        const auto ends = commandsOfType(controlXml(*server, "/_control/batches"), "EndCollaboration").size();
        if (!screen) screen = makeScreen(host);
        present(screen);
        ASSERT_TRUE(pumpUntil([&] { return screen->presentedViewController() != nullptr; }));
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "Collaboration Error");
        EXPECT_EQ(alert->message(), "Unable to start a collaboration session.");
        ASSERT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0]->title(), "OK");
        EXPECT_EQ(waitForCommands("EndCollaboration", ends + 1).size(), ends + 1);
        EXPECT_EQ(host->collaborationModel()->collaboratingType(), CollaboratingTypeNone);
        EXPECT_FALSE(screen->shareUrl());
        EXPECT_TRUE(pumpUntil([&] { return serverValue("/Collaboration/Started") == "false"; }));
        // Takes away the screen together with its alert. If the alert stayed, the next pass would
        // find a presented controller at once and would check the old alert instead of a new one.
        root->dismissViewControllerAnimated(false);
        drainMainLoop();
    }
    // One end for each of the two scripts.
    EXPECT_EQ(collaborationDelegate->ended, 2);
}

// Shows the share screen for Ann instead of the host, then lets the host end and restart the share
// while her screen still exists. She must come out of it as a participant with no link.
TEST_F(ShareScreenTest, AParticipantsScreenHasNoEndSessionNoInviteAndNoControls) {
    ASSERT_NO_FATAL_FAILURE(startHosting());
    const std::string launch = "orvix://127.0.0.1:" + std::to_string(server->port()) + "/zentile/share/" + token +
                               "?share_password=";
    auto ann = join(launch, "Ann", "ann@example.org");
    ASSERT_TRUE(ann);
    ASSERT_TRUE(pumpUntil([&] { return ann->collaborationModel()->collaboratingType() == CollaboratingTypeParticipant; }));
    // The host's screen has to go before another can be presented. From here on screen is Ann's,
    // and helpers such as toolbarTitles() read hers.
    root->dismissViewControllerAnimated(false);
    screen = makeScreen(ann);
    present(screen);
    EXPECT_FALSE(screen->inviteButton()->isEnabled());
    EXPECT_EQ(toolbarTitles(), std::vector<std::string>{"|"});
    const std::vector<std::string> expected{"Host", "Ann"};
    EXPECT_TRUE(pumpUntil([&] { return names() == expected; }));
    ASSERT_EQ(names(), expected);
    // Covers the host's row and Ann's own, so she can change neither the host's settings nor her
    // own.
    for (long index = 0; index < 2; ++index) {
        EXPECT_TRUE(row(index)->emailLabel()->isHidden());
        EXPECT_FALSE(row(index)->canInteractButton()->isUserInteractionEnabled());
        EXPECT_FALSE(row(index)->cursorButton()->isUserInteractionEnabled());
    }
    ui::TouchSimulator touches(window);
    // Beside the disabled flags, a real tap on her own row shows that nothing happens: her right
    // to interact stays off in her own state.
    touches.tapView(row(1)->canInteractButton());
    drainMainLoop();
    EXPECT_FALSE(getSessionCanInteract(*ann->framework()->collaborationManager(), *ownSession(ann)));
    // The participant's screen started nothing.
    EXPECT_EQ(commandsOfType(controlXml(*server, "/_control/batches"), "StartCollaboration").size(), 1u);

    // The host ends and starts again: the participant hears both and stays a participant, with no link.
    const auto participantScreen = screen;
    // participantScreen keeps Ann's screen alive while screen becomes a new one for the host. This
    // one is never presented, so its view is loaded by hand before the session is ended and
    // started on it directly.
    screen = makeScreen(host);
    screen->loadViewIfNeeded();
    screen->endSession();
    // The end has to be complete before the new start. Without this wait the next one would be met
    // at once by the old host role.
    ASSERT_TRUE(pumpUntil([&] { return host->collaborationModel()->collaboratingType() == CollaboratingTypeNone; }));
    screen->startSession();
    ASSERT_TRUE(pumpUntil([&] { return host->collaborationModel()->collaboratingType() == CollaboratingTypeHost; }));
    // Ann's state catches up with the server's share address first, and the loop is drained so
    // that whatever her screen does in answer is done. Only then do the checks below say something
    // about her role and link.
    EXPECT_TRUE(pumpUntil([&] {
        return ann->framework()->state()->getValueWithAppStatePath("/Collaboration/ShareURL") ==
               serverValue("/Collaboration/ShareURL");
    }));
    drainMainLoop();
    EXPECT_EQ(ann->collaborationModel()->collaboratingType(), CollaboratingTypeParticipant);
    EXPECT_FALSE(participantScreen->shareUrl());
    EXPECT_FALSE(participantScreen->inviteButton()->isEnabled());
}

// Runs a whole second application for the participant beside the host's. names() and row() still
// read the host's screen, so each join is confirmed from the other side of the share.
TEST_F(ShareScreenTest, TheLinkJoinsThroughTheServersRedirectAndTheSignInScreenOrTheLinksOwnName) {
    ASSERT_NO_FATAL_FAILURE(startHosting());
    const auto [status, launch] = openInBrowser(*screen->shareUrl());
    ASSERT_EQ(status, 302);

    // The participant's application, opened with the launch address the browser was sent to.
    auto participantApp = OrvixAppController::create();
    window->setRootViewController(participantApp->orvixMainNavigationController());
    // Stands in for the system opening the launch address. The credentials and a server version of
    // 4.1.0 are filled in by hand. The session controller must be in the workflow controller
    // before showCollaboration() runs, because that call takes no address of its own.
    auto openLaunchAddress = [&](const std::string& address) {
        auto session = SessionController::create(*net::URL::parse(address), true);
        session->session()->setLogoutWhenSessionEnds(false);
        session->session()->setCredentials(net::URLCredential::credentialWithUser(
            server->user(), server->password(), net::URLCredentialPersistence::ForSession));
        auto info = ServerInfo::create();
        info->setProtocolVersion(Version::versionFromString("4.1.0"));
        session->session()->server()->setServerInfo(info);
        participantApp->appWorkflowController()->setSessionController(session);
        EXPECT_EQ(session->session()->urlLaunchMode(), URLLaunchMode::collaboration);
        participantApp->showCollaboration();
    };
    // Asked afresh each time, because the second link replaces the imaging session. A controller
    // kept from the first link would be the wrong one after that.
    auto participantImaging = [&] { return std::as_const(*participantApp->appWorkflowController()).imagingServiceController(); };

    openLaunchAddress(launch);
    auto signIn = std::dynamic_pointer_cast<OrvixCollaborationLoginViewController>(
        participantApp->orvixMainNavigationController()->presentedViewController());
    ASSERT_TRUE(signIn);
    EXPECT_FALSE(participantImaging()) << "nothing joins before the sign-in";
    signIn->usernameField()->setText("Ann");
    signIn->emailField()->setText("ann@example.org");
    signIn->signInItem()->performAction();
    const std::vector<std::string> withAnn{"Host", "Ann"};
    EXPECT_TRUE(pumpUntil([&] { return names() == withAnn; }));
    EXPECT_EQ(names(), withAnn);
    EXPECT_EQ(row(1)->emailLabel()->text(), "ann@example.org");
    EXPECT_FALSE(participantApp->orvixMainNavigationController()->presentedViewController());
    ASSERT_TRUE(participantImaging());
    EXPECT_TRUE(pumpUntil([&] {
        return participantImaging()->collaborationModel()->collaboratingType() == CollaboratingTypeParticipant;
    }));
    // The share was joined by the participant's viewer, shown over the main view with the link's information.
    const auto viewer = participantApp->imagingViewController();
    ASSERT_TRUE(viewer);
    // The viewer is kept in a variable so that it can still be examined once the second link has
    // replaced it.
    EXPECT_EQ(viewer->imagingServiceController(), participantImaging());
    EXPECT_EQ(viewer->parentViewController(), participantApp->orvixMainViewController());
    ASSERT_TRUE(viewer->collaborationInfo());
    EXPECT_EQ(viewer->collaborationInfo()->name(), "Ann");
    EXPECT_EQ(viewer->collaborationInfo()->email(), "ann@example.org");
    EXPECT_EQ(participantImaging()->collaborationModel()->collaborationInfo(), viewer->collaborationInfo());

    // A link that names the participant joins without the screen, in a new imaging session.
    openLaunchAddress(launch + "&user_name=Bob&user_email=bob%40example.org");
    // The launch address already ends in "?share_password=", so the added pairs leave the password
    // empty and follow it as parameters of their own. "%40" is the escaped "@", and the host's
    // list shows the e-mail decoded.
    EXPECT_FALSE(participantApp->orvixMainNavigationController()->presentedViewController());
    // The earlier imaging session has left the share.
    const std::vector<std::string> withBob{"Host", "Bob"};
    // An exact comparison, so it waits for two things: Bob has come in and Ann has gone.
    EXPECT_TRUE(pumpUntil([&] { return names() == withBob; }));
    EXPECT_EQ(names(), withBob);
    EXPECT_EQ(row(1)->emailLabel()->text(), "bob@example.org");
    // Its viewer took the earlier one's place over the main view.
    ASSERT_TRUE(participantApp->imagingViewController());
    EXPECT_NE(participantApp->imagingViewController(), viewer);
    EXPECT_FALSE(viewer->parentViewController());
    EXPECT_EQ(participantApp->imagingViewController()->parentViewController(), participantApp->orvixMainViewController());

    // WorkflowActionShowCollaborationInfo shows the participant's share screen, made once for the imaging session and
    // shown again.
    participantApp->performAction({{"WorkflowActionType", 16}});
    const auto shown = participantApp->collaborationInfoViewController();
    ASSERT_TRUE(shown);
    EXPECT_EQ(participantApp->orvixMainNavigationController()->presentedViewController(), shown);
    EXPECT_EQ(shown->imagingServiceController(), participantImaging());
    // The cast turns the application's pointer into one to the delegate interface, so that both
    // sides have the same type when the addresses are compared.
    EXPECT_EQ(shown->collaborationInfoViewDelegate().get(),
              static_cast<OrvixCollaborationInfoViewControllerDelegate*>(participantApp.get()));
    EXPECT_TRUE(participantApp->serverSupportsSimplifiedUrlCollaborationLinks()) << "a 4.1 server";
    EXPECT_FALSE(shown->inviteButton()->isEnabled());
    shown->doneButtonPushed(nullptr);
    EXPECT_FALSE(participantApp->orvixMainNavigationController()->presentedViewController());
    participantApp->performAction({{"WorkflowActionType", 16}});
    // The same object as before, although Done had dismissed it: closing the screen does not
    // discard it.
    EXPECT_EQ(participantApp->collaborationInfoViewController(), shown);
    // Still the host's single start. Two joins and two showings of the participant's screen have
    // added none.
    EXPECT_EQ(commandsOfType(controlXml(*server, "/_control/batches"), "StartCollaboration").size(), 1u);

    // Clearing the session drops the screen with it.
    participantApp->clearViewAndWorkflowControllers();
    EXPECT_FALSE(participantApp->collaborationInfoViewController()) << "no session, no screen";

    // The launch address, the share's token and the host's cookie reach no log line on the way.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(cookie), std::string::npos) << line;
    }
    drainMainLoop();
}

TEST_F(ShareScreenTest, TheInvitationHandsTheLinkToTheMailComposerAndReportsWhatFails) {
    ASSERT_NO_FATAL_FAILURE(startHosting());
    // One outcome of the invitation: whether the device can send mail, how the composer ends, and
    // the alert that must follow.
    struct Case {
        const char* name;
        bool canSendMail;
        ui::MailComposeResult result;
        std::optional<std::string> alert;  // the "Mail Error" message, if any
    };
    // In the last case the composer is never presented, so its result is not used.
    const Case cases[] = {
        {"sent", true, ui::MailComposeResult::Sent, std::nullopt},
        {"cancelled", true, ui::MailComposeResult::Cancelled, std::nullopt},
        {"failed", true, ui::MailComposeResult::Failed, "Unable to send email."},
        {"no mail", false, ui::MailComposeResult::Sent, "This device is not setup to send email."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so presented starts out empty and presented[0] is this
        // case's message.
        auto composer = ui::RecordingMailComposeViewController::install();
        composer->canSendMail = c.canSendMail;
        composer->result = c.result;
        screen->inviteButton()->performAction();
        if (c.canSendMail) {
            ASSERT_TRUE(pumpUntil([&] { return !composer->presented.empty(); }));
            const auto& message = composer->presented[0];
            EXPECT_EQ(message.subject, "Please join my shared " + Utilities::productName().value_or("") + " session.");
            EXPECT_EQ(message.body, "Hello,\nPlease click the link below to join my session.\nSession for web browser "
                                    "and mobile:\n" + *screen->shareUrl() + "\nThanks\n");
            // The host picks the recipients in the composer; the screen suggests none.
            EXPECT_TRUE(message.toRecipients.empty());
            EXPECT_FALSE(message.isHTML);
            // The composer goes once it has finished; only a failure is reported, after that.
            EXPECT_TRUE(pumpUntil([&] {
                // The composer is itself a presented controller, so where an alert is expected it
                // is not enough that something is shown: it must be an alert. Otherwise the wait
                // is for nothing to be shown.
                auto shown = screen->presentedViewController();
                return c.alert ? std::dynamic_pointer_cast<ui::AlertController>(shown) != nullptr : shown == nullptr;
            }));
        } else {
            EXPECT_TRUE(composer->presented.empty());
        }
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
        if (c.alert) {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->alertTitle(), "Mail Error");
            // Beside the failure, the link on a line of its own, to copy and send by hand.
            EXPECT_EQ(alert->message(), *c.alert + "\nSend this link to invite by hand:\n\n" + *screen->shareUrl());
            ASSERT_EQ(alert->actions().size(), 2u);
            EXPECT_EQ(alert->actions()[0]->title(), "Copy Link");
            // Runs only the action's handler and does not close the alert as a tap would. The
            // alert is therefore dismissed below, which leaves the screen free for the next case.
            alert->actions()[0]->callHandler();
            EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(), screen->shareUrl());
            screen->dismissViewControllerAnimated(false);
        } else {
            EXPECT_FALSE(screen->presentedViewController());
        }
    }
}

// The real composer on the desktop's opener, where xdg-open finds no mail program: it prints the whole "mailto:"
// address, the link's token in its body, and fails after its start. The screen shows "Mail Error" with the link,
// once, and the token reaches neither the terminal nor the log.
TEST_F(ShareScreenTest, AnInvitationNoMailProgramTakesShowsMailErrorOnceAndItsTokenReachesNoTerminalOrLog) {
    ASSERT_NO_FATAL_FAILURE(startHosting());
    // If the link did not hold the token, the searches for it below would pass without proving
    // anything.
    ASSERT_NE(screen->shareUrl()->find(token), std::string::npos) << "the link carries the token";
    testsupport::TemporaryDirectory directory;
    directory.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\"\n"
                                "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    // A file is found through PATH only if it may be executed, which writing it does not ensure.
    ASSERT_EQ(::chmod(directory.file("xdg-open").c_str(), 0700), 0);
    const char* path = std::getenv("PATH");
    // Copied into a string, because the pointer from getenv() may no longer be valid after
    // setenv().
    const std::string savedPath = path ? path : "";
    // The directory goes in front, so this xdg-open is found before one that the machine may have,
    // while the rest of PATH stays usable.
    ASSERT_EQ(::setenv("PATH", (directory.path() + ":" + savedPath).c_str(), 1), 0);
    // The program's log: the platform's lines through the application's logger, as the program has them.
    testsupport::ScopedDefaultLogger platformLog;
    Logger::takeOverDefaultLogger();
    // Hides the fixture's member of the same name, so the checks below read the lines captured
    // since the logger was taken over.
    LogCapture log;
    auto application = ui::Application::sharedApplication();
    application->setReportingURLOpener([](const std::string& url, std::function<void(bool)> settled) {
        return ui::DesktopURLOpener::open(url, std::move(settled));
    });
    ASSERT_TRUE(ui::MailComposeViewController::canSendMail());

    testsupport::TerminalCapture terminal(directory.file("terminal"));
    screen->inviteButton()->performAction();
    std::shared_ptr<ui::AlertController> alert;
    // The outcome is kept and judged only further down. An ASSERT that failed here would leave the
    // test with PATH and the shared application's opener still changed.
    const bool shown = pumpUntil([&] {
        alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController());
        // The alert and the opener's log line may arrive in either order, so the wait asks for
        // both.
        return alert && log.linesStartingWith("INFO The desktop's opener says: xdg-open: no method").size() == 1;
    });
    // Nothing more comes of the one invitation.
    pumpUntil([] { return false; }, 0.3);
    // The capture ends before its text is read and before the checks, so that their own messages
    // reach the real terminal.
    terminal.end();
    ::setenv("PATH", savedPath.c_str(), 1);
    // The application object is shared by the whole process, so the opener set above has to be
    // taken out again.
    application->setReportingURLOpener({});

    EXPECT_EQ(terminal.text().find(token), std::string::npos) << terminal.text();
    for (const auto& line : log.lines()) EXPECT_EQ(line.find(token), std::string::npos) << line;
    ASSERT_TRUE(shown) << "no Mail Error";
    // The same object as before the extra wait, so no second alert has replaced it.
    EXPECT_EQ(screen->presentedViewController(), alert) << "one result, one alert";
    EXPECT_EQ(alert->alertTitle(), "Mail Error");
    EXPECT_EQ(alert->message(), "Unable to send email.\nSend this link to invite by hand:\n\n" + *screen->shareUrl());
    ASSERT_FALSE(alert->actions().empty());
    EXPECT_EQ(alert->actions()[0]->title(), "Copy Link");
    // The script printed the whole address between the quotes, but the log has only 'mailto:'
    // there: the rest, with the link and its token, is cut while the message stays readable.
    EXPECT_TRUE(log.contains("INFO The desktop's opener says: xdg-open: no method available for opening 'mailto:'"));
    screen->dismissViewControllerAnimated(false);
}

}  // namespace
}  // namespace orvixtest::collaboration
