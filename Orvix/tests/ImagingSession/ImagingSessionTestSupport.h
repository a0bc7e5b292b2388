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

#include "Log/ZTLog.h"
#include "Diagnostics/ZTTraceLogger.h"
#include "Logging/UserPreferences.h"
#include "ImagingSession/ClientEngineCollaborationModel.h"
#include "ImagingSession/CollaborationInfo.h"
#include "ImagingSession/FrameworkTestSupport.h"
#include "ImagingSession/ImagingServiceController.h"
#include "Servers/Server.h"
#include "Servers/ServerInfo.h"
#include "SessionControl/Session.h"
#include "Viewer/OrvixLayoutController.h"
#include "Viewer/TovLayoutViewController.h"
#include "base/Bundle.h"
#include "base/UserDefaults.h"
#include "net/CookieStore.h"
#include "net/URL.h"
#include "net/URLCredential.h"
#include "ui/Window.h"
#include "support/LogCapture.h"
#include "support/RecordingAppServices.h"

namespace orvixtest::imaging {

// A layout screen on the imaging session, wired as the viewer wires it, filling the window, with its first layout.
inline std::shared_ptr<TovLayoutViewController> makeWiredLayoutView(
    const std::shared_ptr<ImagingServiceController>& imaging, const std::shared_ptr<Session>& session,
    const std::shared_ptr<ui::Window>& window) {
    auto layoutView = TovLayoutViewController::create(imaging->framework(), session->server(), imaging);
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

inline const std::string kCatalogueRoot = "2.25.31415926535";
inline const std::string kChestStudy = kCatalogueRoot + ".1.1";
inline const std::string kAxialSeries = kCatalogueRoot + ".2.1";  // two image stacks
inline const std::string kLungSeries = kCatalogueRoot + ".2.2";

class RecordingImagingDelegate : public base::Object, public ImagingServiceControllerDelegate {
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
    static std::shared_ptr<FrameworkLines> create(std::int32_t mask = ZTLogLevelDefault) {
        std::shared_ptr<FrameworkLines> lines(new FrameworkLines);
        lines->_previousMask = ZTLog::logLevel();
        lines->_previousAsynchronous = ZTLog::asynchronousDelivery();
        ZTLog::setLogLevel(mask);
        ZTLog::setAsynchronousDelivery(false);
        ZTLog::acquireLogging();
        ZTTraceLogger::sharedInstance()->messageLogged()->addSubscriber(lines, base::Selector(&FrameworkLines::onLine));
        return lines;
    }
    ~FrameworkLines() override {
        ZTTraceLogger::sharedInstance()->messageLogged()->removeSubscribersForTarget(this);
        ZTLog::releaseLogging();
        ZTLog::setAsynchronousDelivery(_previousAsynchronous);
        ZTLog::setLogLevel(_previousMask);
    }
    std::size_t countContaining(const std::string& fragment) const {
        std::size_t count = 0;
        for (const auto& line : _lines) count += line.find(fragment) != std::string::npos;
        return count;
    }
    const std::vector<std::string>& lines() const { return _lines; }
    void onLine(const base::Value& line) { _lines.push_back(line.textValue()); }

private:
    FrameworkLines() = default;
    std::vector<std::string> _lines;
    std::int32_t _previousMask = ZTLogLevelDefault;
    bool _previousAsynchronous = true;
};

// The collaborating types and failures a participant's collaboration model reports while it joins.
class JoinDelegate : public base::Object, public ClientEngineCollaborationModelDelegate {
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

class ImagingSessionTest : public zentile::test::ReferenceServerTest {
protected:
    std::vector<std::string> serverArguments() const override { return {"--viewer"}; }

    void SetUp() override {
        net::CookieStore::shared()->removeAllCookies();
        base::UserDefaults::standardUserDefaults()->setObject(base::Value("4.1.0"), UserDefaultStoredMostRecentServer);
        ReferenceServerTest::SetUp();
    }
    void TearDown() override {
        for (const auto& controller : controllers) {
            if (controller->ztClientIsConnected()) controller->disconnectSynchronously(true);
            auto client = controller->framework()->client();
            pumpUntil([&] { return !client->isConnected() && !client->disconnectionInProgress(); });
        }
        drainMainLoop();
        controllers.clear();
        drainMainLoop();
        base::Bundle::setPreferredLocalizations({});
        base::UserDefaults::standardUserDefaults()->removeObjectForKey(UserDefaultStoredMostRecentServer);
        ReferenceServerTest::TearDown();
        net::CookieStore::shared()->removeAllCookies();
    }

    // A session for the server, with its credentials and the protocol it reports.
    std::shared_ptr<Session> makeSession(const std::string& protocol = "4.1.0", bool credentials = true) {
        auto session = Session::createWithURL(*net::URL::parse(server->baseURL()));
        if (credentials)
            session->setCredentials(net::URLCredential::credentialWithUser(server->user(), server->password(),
                                                                           net::URLCredentialPersistence::ForSession));
        auto info = ServerInfo::create();
        info->setProtocolVersion(Version::versionFromString(protocol));
        session->server()->setServerInfo(info);
        return session;
    }
    std::shared_ptr<ImagingServiceController> makeController(const std::shared_ptr<Session>& session) {
        auto controller = ImagingServiceController::create(session);
        auto delegate = std::make_shared<RecordingImagingDelegate>();
        controller->setDelegate(delegate);
        delegates.push_back(delegate);
        controllers.push_back(controller);
        return controller;
    }
    // Connects a new controller and waits until the attempt has settled.
    std::shared_ptr<ImagingServiceController> connected(const std::string& protocol = "4.1.0") {
        auto controller = makeController(makeSession(protocol));
        controller->connect();
        EXPECT_TRUE(pumpUntil([&] { return !delegates.back()->statusCodes.empty(); }));
        EXPECT_TRUE(pumpUntil([&] { return controller->initialAppStateLoaded(); }));
        return controller;
    }

    // The key of the one server session of the reference server.
    std::string sessionKey() {
        auto sessions = controlXml(*server, "/_control/sessions");
        auto list = sessions ? sessions->elementsForName("session") : std::vector<std::shared_ptr<ZTXmlElement>>{};
        if (list.empty()) return {};
        auto key = list[0]->attributeForName("key");
        return key ? key->stringValue().value_or("") : std::string();
    }
    std::optional<std::string> serverValue(const std::string& path) {
        auto state = controlXml(*server, "/_control/state?session=" + sessionKey());
        return state ? state->getText(path) : std::nullopt;
    }
    std::vector<std::shared_ptr<ZTXmlElement>> waitForCommands(const std::string& type, std::size_t count = 1) {
        std::vector<std::shared_ptr<ZTXmlElement>> found;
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
        ASSERT_EQ(answer.status, 200) << answer.body;
    }
    static std::string modified(const std::string& path, const std::string& value) {
        return "<Diff><Type>Modified</Type><Path>" + path + "</Path><Value>" + value + "</Value></Diff>";
    }
    // What a participant "Ann" types to join through the share address: its base, its path and the password.
    static std::shared_ptr<CollaborationInfo> invitation(const std::string& share, const std::string& password) {
        const auto at = share.find("zentile/share/");
        EXPECT_NE(at, std::string::npos) << share;
        auto info = CollaborationInfo::create();
        info->setSharedURL(net::URL::parse(share.substr(0, at)));
        info->setSharedPath(at == std::string::npos ? share : share.substr(at));
        info->setSharedPassword(password);
        info->setName("Ann");
        info->setEmail("ann@example.org");
        return info;
    }
    // A share of the session that the connected controller holds.
    std::string createShare(const std::shared_ptr<ImagingServiceController>& host, const std::string& password) {
        httplib::Client http("127.0.0.1", server->port());
        http.set_basic_auth(server->user(), server->password());
        const std::string body = "<Share><password>" + password + "</password><timeout>0</timeout><connectionUrl>" +
                                 host->framework()->client()->sessionUrl() + "</connectionUrl></Share>";
        auto answer = http.Post("/zentile/share", body, "text/xml");
        if (!answer || answer->status != 200) return {};
        auto share = ZTXmlElement::elementWithXMLString(answer->body);
        return share ? share->getChildText("shareUrl").value_or("") : std::string();
    }

    RecordingAppServices::Installation app = RecordingAppServices::install();
    LogCapture log;
    std::vector<std::shared_ptr<ImagingServiceController>> controllers;
    std::vector<std::shared_ptr<RecordingImagingDelegate>> delegates;
};

}  // namespace orvixtest::imaging
