/*
 * Lets a test drive an ImagingServiceController against a live server and judge it from both ends,
 * by what the client reports and by what the server recorded. The fixture empties the shared
 * cookie jar and stores a server version before the base fixture sets up; a test then gets a
 * controller from makeController(), or an already connected one from connected(). Each is kept
 * along with its delegate, so that TearDown can disconnect it and wait before the server goes.
 * Reports arrive while the main loop runs, so tests pump or drain it before they read a recorder.
 */
#pragma once
// The imaging-session tests' fixture: a reference server running the viewer application, a Session for it with
// the server's credentials, the recording application delegate, a recording viewer delegate, and helpers that
// read what the server recorded.
#include <gtest/gtest.h>

#include <httplib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Servers/Server.h"
#include "Orvix/Servers/ServerInfo.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/CookieStore.h"
#include "platform/net/URL.h"
#include "platform/net/URLCredential.h"
#include "platform/ui/Window.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"

namespace orvixtest::imaging {

// A layout screen on the imaging session, wired as the viewer wires it, filling the window, with its first layout.
inline std::shared_ptr<orvix::TovLayoutViewController> makeWiredLayoutView(
    const std::shared_ptr<orvix::ImagingServiceController>& imaging, const std::shared_ptr<orvix::Session>& session,
    const std::shared_ptr<ui::Window>& window) {
    // The imaging controller is given the layout controller and the task manager's view controller
    // before the layout model is first updated, so both are in place when the first layout is
    // made. The view gets its frame and its window even earlier, so that this layout has a real
    // size to work with.
    auto layoutView = orvix::TovLayoutViewController::create(imaging->framework(), session->server(), imaging);
    layoutView->view()->setFrame(window->bounds());
    window->addSubview(layoutView->view());
    imaging->setLayoutController(layoutView->viewLayoutController());
    imaging->setLayoutViewControllerForTaskManager(layoutView);
    layoutView->viewLayoutController()->updateInputTransmissionEnabled();
    layoutView->createAcetateToolset();
    layoutView->viewLayoutController()->updateLayoutModel();
    layoutView->updateLayout();
    return layoutView;
}

// The root has to stay first: the other identifiers are built from it at start-up, and inline
// variables are initialised in the order of their definition when that order is the same in every
// translation unit. kChestStudy, for example, becomes "2.25.31415926535.1.1".
inline const std::string kCatalogueRoot = "2.25.31415926535";
inline const std::string kChestStudy = kCatalogueRoot + ".1.1";
inline const std::string kAxialSeries = kCatalogueRoot + ".2.1";  // two image stacks
inline const std::string kLungSeries = kCatalogueRoot + ".2.2";

// Answers the controller's questions with fixed values, so that nothing on the viewer's side holds
// a load back: a new image may be loaded, the view is full screen and not split, and there is
// neither dictation nor image exchange. Calls that the tests may want to check are recorded, and
// the others do nothing.
class RecordingImagingDelegate : public base::Object, public orvix::ImagingServiceControllerDelegate {
public:
    void onConnectionErrorWithTitle(const std::string&, const std::string&) override {}
    void enableNavigationBar(bool enabled) override { navigationBar.push_back(enabled); }
    void closeImageViewerMenuAndStudyBrowser() override {}
    bool canLoadNewimage(const std::shared_ptr<base::Object>&) override { return true; }
    bool isInSplitViewMode() override { return false; }
    bool isInFullScreenMode() override { return true; }
    void didSelectvolume() override { ++selected; }
    void didUnloadStudy() override { ++unloaded; }
    bool dictationIsAvailable() override { return false; }
    bool dictationIsActive() override { return false; }
    // Codes are appended and not overwritten, so the length of the list tells how often an attempt
    // was settled.
    void imagingServiceDidConnectWithStatusCode(std::int64_t code) override { statusCodes.push_back(code); }
    bool imageExchangeEnabled() override { return false; }

    std::vector<bool> navigationBar;
    std::vector<std::int64_t> statusCodes;
    int selected = 0;
    int unloaded = 0;
};

// The framework's log lines from its creation on, with the framework's level mask as given and every line written
// before its call returns (both restored after), as its trace logger announces them on the main thread: pump the
// main loop before reading.
class FrameworkLines : public base::Object {
public:
    // A factory is needed because the subscription takes a shared pointer to the object, which a
    // constructor cannot supply. The former mask and delivery mode are read before they are
    // changed. As each instance restores what it found, instances that overlap have to be
    // destroyed in reverse order of creation, or the wrong settings stay behind.
    static std::shared_ptr<FrameworkLines> create(std::int32_t mask = zentile::ZTLogLevelDefault) {
        // The constructor is private, which rules out std::make_shared, hence the plain new.
        std::shared_ptr<FrameworkLines> lines(new FrameworkLines);
        lines->_previousMask = zentile::ZTLog::logLevel();
        lines->_previousAsynchronous = zentile::ZTLog::asynchronousDelivery();
        zentile::ZTLog::setLogLevel(mask);
        zentile::ZTLog::setAsynchronousDelivery(false);
        zentile::ZTLog::acquireLogging();
        zentile::ZTTraceLogger::sharedInstance()->messageLogged()->addSubscriber(lines, base::Selector(&FrameworkLines::onLine));
        return lines;
    }
    ~FrameworkLines() override {
        // Unsubscribing comes first, so that no line is delivered to an object being destroyed.
        // The rest undoes create() step by step, with releaseLogging() as the counterpart of
        // acquireLogging().
        zentile::ZTTraceLogger::sharedInstance()->messageLogged()->removeSubscribersForTarget(this);
        zentile::ZTLog::releaseLogging();
        zentile::ZTLog::setAsynchronousDelivery(_previousAsynchronous);
        zentile::ZTLog::setLogLevel(_previousMask);
    }
    std::size_t countContaining(const std::string& fragment) const {
        std::size_t count = 0;
        // The comparison adds 0 or 1, so a line counts once however often the fragment occurs in
        // it.
        for (const auto& line : _lines) count += line.find(fragment) != std::string::npos;
        return count;
    }
    const std::vector<std::string>& lines() const { return _lines; }
    void onLine(const base::Value& line) { _lines.push_back(line.textValue()); }

private:
    FrameworkLines() = default;
    std::vector<std::string> _lines;
    std::int32_t _previousMask = zentile::ZTLogLevelDefault;
    bool _previousAsynchronous = true;
};

// The collaborating types and failures a participant's collaboration model reports while it joins.
class JoinDelegate : public base::Object, public orvix::ClientEngineCollaborationModelDelegate {
public:
    void collaborationStartedChanged(bool) override {}
    void collaborationHostSharingImagesChanged(bool) override {}
    void collaboratingTypeChanged(std::uint64_t type) override { types.push_back(type); }
    void collaborationCanInteractChanged(bool) override {}
    void collaborationSessionHasBeenRemoved() override {}
    void collaborationFailedWithMessage(const std::string& message) override { failures.push_back(message); }
    std::vector<std::uint64_t> types;
    std::vector<std::string> failures;
};

// Tests add to this fixture by overriding serverArguments() or through the helpers, and find the
// newest controller's delegate at the back of delegates.
class ImagingSessionTest : public zentile::test::ReferenceServerTest {
protected:
    std::vector<std::string> serverArguments() const override { return {"--viewer"}; }

    void SetUp() override {
        // The jar belongs to the process, so a sign-in cookie left by an earlier test could open a
        // session that is meant to have no credentials.
        net::CookieStore::shared()->removeAllCookies();
        base::UserDefaults::standardUserDefaults()->setObject(base::Value("4.1.0"), orvix::UserDefaultStoredMostRecentServer);
        ReferenceServerTest::SetUp();
    }
    void TearDown() override {
        // Each controller is disconnected and waited for while the server is still there to
        // answer. The wait also covers a controller that is no longer connected but still has a
        // disconnect under way.
        for (const auto& controller : controllers) {
            if (controller->ztClientIsConnected()) controller->disconnectSynchronously(true);
            auto client = controller->framework()->client();
            pumpUntil([&] { return !client->isConnected() && !client->disconnectionInProgress(); });
        }
        // Work already queued runs while the controllers still exist; the second drain takes care
        // of what their destruction queues. Only then does the base fixture tear down.
        drainMainLoop();
        controllers.clear();
        drainMainLoop();
        base::Bundle::setPreferredLocalizations({});
        base::UserDefaults::standardUserDefaults()->removeObjectForKey(orvix::UserDefaultStoredMostRecentServer);
        ReferenceServerTest::TearDown();
        net::CookieStore::shared()->removeAllCookies();
    }

    // A session for the server, with its credentials and the protocol it reports.
    std::shared_ptr<orvix::Session> makeSession(const std::string& protocol = "4.1.0", bool credentials = true) {
        auto session = orvix::Session::createWithURL(*net::URL::parse(server->baseURL()));
        if (credentials)
            session->setCredentials(net::URLCredential::credentialWithUser(server->user(), server->password(),
                                                                           net::URLCredentialPersistence::ForSession));
        // The protocol version is filled in by hand, as no sign-in has asked the server for it.
        auto info = orvix::ServerInfo::create();
        info->setProtocolVersion(orvix::Version::versionFromString(protocol));
        session->server()->setServerInfo(info);
        return session;
    }
    std::shared_ptr<orvix::ImagingServiceController> makeController(const std::shared_ptr<orvix::Session>& session) {
        auto controller = orvix::ImagingServiceController::create(session);
        // The delegate is set before the controller is handed out, so no status can be missed.
        // Both lists grow together, so delegates[i] belongs to controllers[i].
        auto delegate = std::make_shared<RecordingImagingDelegate>();
        controller->setDelegate(delegate);
        delegates.push_back(delegate);
        controllers.push_back(controller);
        return controller;
    }
    // Connects a new controller and waits until the attempt has settled.
    std::shared_ptr<orvix::ImagingServiceController> connected(const std::string& protocol = "4.1.0") {
        auto controller = makeController(makeSession(protocol));
        controller->connect();
        // The checks use EXPECT because googletest's ASSERT macros can only return from a function
        // without a result. The status itself is not examined here, so a caller expecting a
        // certain code has to check it.
        EXPECT_TRUE(pumpUntil([&] { return !delegates.back()->statusCodes.empty(); }));
        EXPECT_TRUE(pumpUntil([&] { return controller->initialAppStateLoaded(); }));
        return controller;
    }

    // The key of the one server session of the reference server.
    std::string sessionKey() {
        // Takes the first session listed, and gives an empty string if the request fails or no
        // session is there. The key is asked for anew on each call and never stored.
        auto sessions = controlXml(*server, "/_control/sessions");
        auto list = sessions ? sessions->elementsForName("session") : std::vector<std::shared_ptr<zentile::ZTXmlElement>>{};
        if (list.empty()) return {};
        auto key = list[0]->attributeForName("key");
        return key ? key->stringValue().value_or("") : std::string();
    }
    std::optional<std::string> serverValue(const std::string& path) {
        // Each call makes two requests, one for the key and one for the state, and gives no value
        // when the state or the path is absent. It does not wait, so tests call it inside
        // pumpUntil when the value is still to come.
        auto state = controlXml(*server, "/_control/state?session=" + sessionKey());
        return state ? state->getText(path) : std::nullopt;
    }
    // Searches every batch recorded so far, not just new ones: a second wait for the same type
    // returns at once unless a higher count is given. When the time runs out the last finding is
    // returned, so the caller has to check its size.
    std::vector<std::shared_ptr<zentile::ZTXmlElement>> waitForCommands(const std::string& type, std::size_t count = 1) {
        std::vector<std::shared_ptr<zentile::ZTXmlElement>> found;
        pumpUntil([&] {
            found = commandsOfType(controlXml(*server, "/_control/batches"), type);
            return found.size() >= count;
        });
        return found;
    }
    // Merges a diff script into the server's state and sends it to the clients.
    void serverDiff(const std::string& diffs) {
        auto answer = server->control("POST", "/_control/diff?session=" + sessionKey(),
                                      "<DiffScript>" + diffs + "</DiffScript>");
        // A failed ASSERT leaves only this helper; the test that called it goes on and is marked
        // as failed.
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    static std::string modified(const std::string& path, const std::string& value) {
        // Path and value go into the XML as they are, so they must not contain characters such as
        // "<" or "&".
        return "<Diff><Type>Modified</Type><Path>" + path + "</Path><Value>" + value + "</Value></Diff>";
    }
    // What a participant "Ann" types to join through the share address: its base, its path and the password.
    static std::shared_ptr<orvix::CollaborationInfo> invitation(const std::string& share, const std::string& password) {
        // The address is cut in front of "zentile/share/", so the slash before it stays with the
        // base: "base/zentile/share/abc" gives "base/" and "zentile/share/abc". An address without
        // that part fails the test and is used whole for both.
        const auto at = share.find("zentile/share/");
        EXPECT_NE(at, std::string::npos) << share;
        auto info = orvix::CollaborationInfo::create();
        info->setSharedURL(net::URL::parse(share.substr(0, at)));
        info->setSharedPath(at == std::string::npos ? share : share.substr(at));
        info->setSharedPassword(password);
        info->setName("Ann");
        info->setEmail("ann@example.org");
        return info;
    }
    // A share of the session that the connected controller holds.
    std::string createShare(const std::shared_ptr<orvix::ImagingServiceController>& host, const std::string& password) {
        httplib::Client http("127.0.0.1", server->port());
        http.set_basic_auth(server->user(), server->password());
        // The connection address is what ties the share to the host's session, so the host must be
        // connected by now.
        const std::string body = "<Share><password>" + password + "</password><timeout>0</timeout><connectionUrl>" +
                                 host->framework()->client()->sessionUrl() + "</connectionUrl></Share>";
        auto answer = http.Post("/zentile/share", body, "text/xml");
        // Every failure ends in an empty string, which callers check before they use the share.
        if (!answer || answer->status != 200) return {};
        auto share = zentile::ZTXmlElement::elementWithXMLString(answer->body);
        return share ? share->getChildText("shareUrl").value_or("") : std::string();
    }

    // Installed when the fixture is constructed, before SetUp runs. As members are destroyed in
    // reverse order, it outlasts the log, controllers and delegates declared after it.
    RecordingAppServices::Installation app = RecordingAppServices::install();
    LogCapture log;
    std::vector<std::shared_ptr<orvix::ImagingServiceController>> controllers;
    std::vector<std::shared_ptr<RecordingImagingDelegate>> delegates;
};

}  // namespace orvixtest::imaging
