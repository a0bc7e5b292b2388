// A cell's picture, PDF or video against the reference server's viewer: the item opened through
// "SelectClientData", fetched once with the session's data access token, its position shared between a host and
// a participant of one collaboration, and what is refused.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Zentile/Collaboration/ZTCollaborationManager.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/ImagingSession/CollaborationInfo.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/ImagingSession/ZTCollaborationManager+Orvix.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/Viewer/HostNotSharingImagesViewController.h"
#include "Orvix/Viewer/NonDicomView.h"
#include "Orvix/Viewer/NonDicomViewController.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/net/CookieStore.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/HTTPClient.h"
#include "support/TemporaryDirectory.h"
#include "platform/graphics/MediaModule.h"
#include "platform/ui/DocumentView.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/documents/PdfDocument.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/documents/VideoPlayer.h"
#include "platform/ui/Window.h"
#include "platform/base/RunLoop.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

const std::string kDocuments = "/zentile/data/documents/";
const std::string kPng = kCatalogueRoot + ".9.1";
const std::string kJpeg = kCatalogueRoot + ".9.3";  // 400 x 200
const std::string kTiff = kCatalogueRoot + ".9.4";  // 300 x 200
const std::string kBmp = kCatalogueRoot + ".9.5";   // 200 x 100
const std::string kPdf = kCatalogueRoot + ".9.6";   // two pages
const std::string kMp4 = kCatalogueRoot + ".9.7";
const std::string kToken = "t0k+en/=";
const std::string kEncodedToken = "t0k%2Ben%2F%3D";

TEST(NonDicomViewTypeTest, TheMimeTableIsExactAndCaseSensitive) {
    const std::vector<std::pair<std::string, NonDicomViewType>> table = {
        {"image/png", NonDicomViewTypeImage},       {"image/jpg", NonDicomViewTypeImage},
        {"image/jpeg", NonDicomViewTypeImage},      {"image/tiff", NonDicomViewTypeImage},
        {"image/bmp", NonDicomViewTypeImage},       {"video/mp4", NonDicomViewTypeWeb},
        {"video/x-msvideo", NonDicomViewTypeWeb},   {"video/quicktime", NonDicomViewTypeWeb},
        {"application/pdf", NonDicomViewTypeWeb},   {"image/tif", NonDicomViewTypeNone},
        {"IMAGE/PNG", NonDicomViewTypeNone},        {"image/png ", NonDicomViewTypeNone},
        {"application/PDF", NonDicomViewTypeNone},  {"", NonDicomViewTypeNone},
        {"text/html", NonDicomViewTypeNone},        {"image/gif", NonDicomViewTypeNone},
    };
    for (const auto& [type, expected] : table) EXPECT_EQ(nonDicomViewTypeForMimeType(type), expected) << type;
}

// Counts the taps that close the viewer's menu.
class MenuDelegate : public RecordingImagingDelegate {
public:
    void closeImageViewerMenuAndStudyBrowser() override { ++closed; }
    int closed = 0;
};

class NonDicomServerTest : public ImagingSessionTest {
protected:
    void SetUp() override {
        ImagingSessionTest::SetUp();
        window = ui::Window::create({0, 0, 1000, 800});
        window->setHidden(false);
        host = connected();
        ASSERT_TRUE(host);
        menu = std::make_shared<MenuDelegate>();
        host->setDelegate(menu);
        host->queueCommand("ChangeLayout", base::Dictionary{{"RequestedLayoutName", "1x1"}});
        // Settled once the server has taken the command and the client has its layout.
        host->queueCommand("LayoutMarker", std::nullopt);
        waitForCommands("LayoutMarker");
        ASSERT_TRUE(pumpUntil([&] {
            auto changed = serverValue("Layout/Changed");
            return !cellGuid(host).empty() && changed &&
                   host->framework()->state()->getValueWithAppStatePath("/Layout/Changed") == changed;
        }));
    }
    void TearDown() override {
        for (const auto& controller : shown)
            if (auto view = controller->viewIfLoaded()) view->removeFromSuperview();
        shown.clear();
        window.reset();
        ImagingSessionTest::TearDown();
    }

    static std::shared_ptr<ZTXmlStateManager> stateOf(const std::shared_ptr<ImagingServiceController>& imaging) {
        return imaging->framework()->state()->stateManager();
    }
    static std::string cellGuid(const std::shared_ptr<ImagingServiceController>& imaging) {
        auto cells = stateOf(imaging)->getTree("/Layout/ImageCellList", false);
        if (!cells || cells->children().empty()) return {};
        return cells->children().front()->getChildText("CellGuid").value_or("");
    }
    std::string address(const std::string& uid, const std::string& query = "") const {
        return server->baseURL() + kDocuments + uid + query;
    }
    // The host opens the item in the layout's cell, as the viewer does.
    void select(const std::string& url, const std::string& mimeType) {
        auto item = NonDicomInstance::create();
        item->setLoadURL(url);
        item->setMimeType(mimeType);
        host->cmdSelectClientData(item, ZTGuid::guidWithString(cellGuid(host)));
    }
    // The client view entry that names the address, once it has reached the client.
    TOVViewInfo::Ref clientView(const std::shared_ptr<ImagingServiceController>& imaging, const std::string& url) {
        TOVViewInfo::Ref found;
        pumpUntil([&] {
            auto list = stateOf(imaging)->getTree("/ViewList", false);
            for (const auto& entry : list ? list->children() : std::vector<ZTXmlElement::Ref>{})
                if (entry->getChildText("Type") == "ClientView" && entry->getChildText("Url") == url)
                    found = TOVViewInfo::create(*entry);
            return found != nullptr;
        });
        return found;
    }
    // A controller of the entry in the window at 1000 x 800 that has read the state (as the layout's manager
    // does), and whose item has arrived or failed.
    std::shared_ptr<NonDicomViewController> show(const std::shared_ptr<ImagingServiceController>& imaging,
                                                 const TOVViewInfo::Ref& info) {
        EXPECT_TRUE(info);
        if (!info) return nullptr;
        auto controller = NonDicomViewController::create(info, imaging);
        controller->view()->setFrame({0, 0, 1000, 800});
        window->addSubview(controller->view());
        shown.push_back(controller);
        controller->updateFromAppstate();
        waitForItem(controller);
        return controller;
    }
    static bool waitForItem(const std::shared_ptr<NonDicomViewController>& controller) {
        return pumpUntil([&] { return !controller->isFetching() && controller->lastFetchStatus() != 0; });
    }
    void setToken(const std::string& token) {
        serverDiff(modified("/Collaboration/DataAccessToken", token));
        ASSERT_TRUE(pumpUntil([&] {
            return host->framework()->state()->getValueWithAppStatePath("/Collaboration/DataAccessToken") == token;
        }));
    }
    std::vector<ZTXmlElement::Ref> positions() {
        return commandsOfType(controlXml(*server, "/_control/batches"), "UpdateClientViewPosition");
    }
    // The document route's requests as the server recorded them (target and whether signed in).
    std::vector<std::pair<std::string, bool>> documentRequests() {
        std::vector<std::pair<std::string, bool>> out;
        auto record = controlXml(*server, "/_control/catalogue");
        for (const auto& request : record ? record->elementsForName("request") : std::vector<ZTXmlElement::Ref>{}) {
            auto route = request->attributeForName("route");
            if (!route || route->stringValue() != "document") continue;
            auto target = request->attributeForName("target");
            auto signedIn = request->attributeForName("signedIn");
            out.emplace_back(target ? target->stringValue().value_or("") : "",
                             signedIn && signedIn->stringValue() == "true");
        }
        return out;
    }
    bool logged(const std::string& fragment) const {
        for (const auto& line : log.lines())
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }
    // A participant of the host's session through a share link.
    std::shared_ptr<ImagingServiceController> joinAsParticipant() {
        const std::string share = createShare(host, "secret");
        EXPECT_FALSE(share.empty());
        if (share.empty()) return nullptr;
        auto info = invitation(share, "secret");
        auto participant = makeController(makeSession());
        participantMenu = std::make_shared<MenuDelegate>();
        participant->setDelegate(participantMenu);
        participant->joinSession(info);
        EXPECT_TRUE(pumpUntil([&] { return participant->initialAppStateLoaded(); }));
        EXPECT_EQ(participant->collaborationModel()->collaboratingType(), CollaboratingTypeParticipant);
        auto own = participant->framework()->collaborationManager()->sessionId();
        EXPECT_TRUE(own);
        auto hostManager = host->framework()->collaborationManager();
        EXPECT_TRUE(pumpUntil([&] { return own && hostManager->getSessionUserInfo(*own) != nullptr; }));
        return participant;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ImagingServiceController> host;
    std::shared_ptr<MenuDelegate> menu;
    std::shared_ptr<MenuDelegate> participantMenu;
    std::vector<std::shared_ptr<NonDicomViewController>> shown;
};

TEST_F(NonDicomServerTest, EachPictureFormatDecodesAndAFittedPictureSendsItsPosition) {
    setToken(kToken);
    struct Case {
        std::string uid, query, mimeType;
        int width, height;
    };
    const std::vector<Case> cases = {
        {kJpeg, "?frame=1", "image/jpeg", 400, 200}, {kJpeg, "?frame=1", "image/jpg", 400, 200},
        {kPng, "", "image/png", 256, 256},           {kTiff, "", "image/tiff", 300, 200},
        {kBmp, "?copy=1", "image/bmp", 200, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mimeType + " " + c.uid);
        const std::string url = address(c.uid, c.query);
        select(url, c.mimeType);
        auto controller = show(host, clientView(host, url));
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->lastFetchStatus(), 200);
        ASSERT_TRUE(controller->picture());
        EXPECT_EQ(controller->picture()->width(), c.width);
        EXPECT_EQ(controller->picture()->height(), c.height);
        EXPECT_EQ(controller->nonDicomView()->imageView()->image(), controller->picture());
        EXPECT_TRUE(controller->gestureRecognizersInstalled());
        // The token is a parameter of the query, and what the cell reports is the address without it.
        EXPECT_EQ(controller->url(), url + (c.query.empty() ? "?" : "&") + "DataAccessToken=" + kEncodedToken);
        EXPECT_EQ(controller->nonDicomUrl(), url);
        EXPECT_TRUE(controller->appStateUrlMatchesCurrentUrl());
    }
    // Fetched once each, with the token, which the server accepted without a sign-in.
    auto requests = documentRequests();
    ASSERT_EQ(requests.size(), cases.size());
    for (const auto& [target, signedIn] : requests)
        EXPECT_NE(target.find("DataAccessToken=" + kEncodedToken), std::string::npos) << target;
    EXPECT_FALSE(logged(kToken));
    EXPECT_FALSE(logged(kEncodedToken));

    // The 400 x 200 picture fitted to 1000 x 800: drawn 1000 x 500, centred.
    auto jpeg = shown.front();
    jpeg->reset();
    auto sent = positions();
    ASSERT_TRUE(pumpUntil([&] { return !(sent = positions()).empty(); }));
    const auto& position = sent.back();
    EXPECT_EQ(position->getChildText("x0"), "0.000000");
    EXPECT_EQ(position->getChildText("y0"), "0.187500");
    EXPECT_EQ(position->getChildText("x1"), "1.000000");
    EXPECT_EQ(position->getChildText("y1"), "0.625000");
    EXPECT_EQ(position->getChildText("ClientIdentifier"), jpeg->clientIdentifier());
    EXPECT_EQ(position->getChildText("ViewGuid"), jpeg->viewGuid()->stringValue());
    EXPECT_FALSE(jpeg->clientIdentifier().empty());

    // A view without size has no position to send.
    jpeg->view()->setFrame({0, 0, 0, 0});
    jpeg->updateAppStateWithImageCoordinates();
    host->queueCommand("Marker", std::nullopt);
    waitForCommands("Marker");
    EXPECT_EQ(positions().size(), sent.size());
}

TEST_F(NonDicomServerTest, AHostMovesTheParticipantsPictureAndOnlyTheHostsRightMovesIt) {
    setToken(kToken);
    auto participant = joinAsParticipant();
    ASSERT_TRUE(participant);
    const std::string url = address(kJpeg, "?frame=1");
    select(url, "image/jpeg");
    auto hostView = show(host, clientView(host, url));
    auto guestView = show(participant, clientView(participant, url));
    ASSERT_TRUE(hostView && guestView && hostView->picture() && guestView->picture());
    auto guestInner = guestView->nonDicomView()->nonDicomDataView();
    auto hostInner = hostView->nonDicomView()->nonDicomDataView();

    // A pinch about a point and a two-finger pan on the host: each step is sent, and the participant's picture
    // lands where the host's is drawn.
    ASSERT_TRUE(hostView->pinchBy(1.5, {250, 200}, true));
    ASSERT_TRUE(hostView->pinchBy(1.2, {250, 200}, false));
    ASSERT_TRUE(hostView->panBy({100, -40}));
    const auto origin = hostView->normalizedOrigin();
    const auto size = hostView->normalizedDimension();
    // Scaled 1.8 about (250, 200), then moved: the drawn picture is 1800 x 900.
    EXPECT_NEAR(size.first, 1.8, 1e-9);
    EXPECT_NEAR(size.second, 900.0 / 800.0, 1e-9);
    EXPECT_NEAR(origin.first, (250 - 250 * 1.8 + 100) / 1000.0, 1e-9);
    EXPECT_NEAR(origin.second, (200 + (150 - 200) * 1.8 - 40) / 800.0, 1e-9);
    const ui::Rect expected{origin.first * 1000, origin.second * 800, size.first * 1000, size.second * 800};
    ASSERT_TRUE(pumpUntil([&] {
        const ui::Rect f = guestInner->frame();
        return std::fabs(f.x() - expected.x()) < 0.01 && std::fabs(f.y() - expected.y()) < 0.01 &&
               std::fabs(f.width() - expected.width()) < 0.01 && std::fabs(f.height() - expected.height()) < 0.01;
    })) << guestInner->frame().x() << " " << guestInner->frame().y() << " " << guestInner->frame().width();
    EXPECT_EQ(positions().size(), 3u);
    // The host's own position came back with its identifier: its pinched view is left as it is.
    ASSERT_TRUE(pumpUntil([&] { return hostView->xmlClientIdentifier() == hostView->clientIdentifier(); }));
    EXPECT_FALSE(hostInner->transform() == ui::AffineTransform::identity());

    // Another client's position within 0.00005 of the shown one changes nothing; a real change moves it.
    const std::string path = "/ViewList/GUID-" + guestView->viewGuid()->stringValue();
    auto send = [&](double x0, double y0, double x1, double y1, const std::string& client) {
        serverDiff(modified(path + "/x0", std::to_string(x0)) + modified(path + "/y0", std::to_string(y0)) +
                   modified(path + "/x1", std::to_string(x1)) + modified(path + "/y1", std::to_string(y1)) +
                   modified(path + "/ClientIdentifier", client) + modified(path + "/Changed", client + "-changed"));
        pumpUntil([&] { return guestView->xmlClientIdentifier() == client; });
    };
    const ui::Rect before = guestInner->frame();
    send(origin.first + 0.00005, origin.second - 0.00005, size.first + 0.00005, size.second - 0.00005, "other-1");
    EXPECT_EQ(guestInner->frame(), before);
    send(0.25, 0.25, 0.5, 0.5, "other-2");
    EXPECT_EQ(guestInner->frame(), (ui::Rect{250, 200, 500, 400}));
    // The same values under this client's own identifier are never applied, nor a value that is no number.
    send(0, 0, 1, 1, guestView->clientIdentifier());
    EXPECT_EQ(guestInner->frame(), (ui::Rect{250, 200, 500, 400}));
    guestView->updateImageCoordinatesWithNormalizedOrigin({std::nan(""), 0}, {1, 1});
    guestView->updateImageCoordinatesWithNormalizedOrigin({0, 0}, {HUGE_VAL, 1});
    EXPECT_EQ(guestInner->frame(), (ui::Rect{250, 200, 500, 400}));

    // Without the right, the participant can neither scale nor move it; its tap still closes the menu.
    EXPECT_FALSE(participant->isAllowedToInteract());
    const std::size_t sentBefore = positions().size();
    EXPECT_FALSE(guestView->pinchBy(2, {500, 400}, true));
    EXPECT_FALSE(guestView->panBy({10, 10}));
    EXPECT_EQ(guestInner->frame(), (ui::Rect{250, 200, 500, 400}));
    guestView->tapped();
    EXPECT_EQ(participantMenu->closed, 1);
    host->queueCommand("Marker", std::nullopt);
    waitForCommands("Marker");
    EXPECT_EQ(positions().size(), sentBefore);

    // Granted, it can.
    auto own = participant->framework()->collaborationManager()->sessionId();
    setSessionCanInteract(*host->framework()->collaborationManager(), *own, true);
    ASSERT_TRUE(pumpUntil([&] { return participant->isAllowedToInteract(); }));
    EXPECT_TRUE(guestView->panBy({10, 10}));
    ASSERT_TRUE(pumpUntil([&] { return positions().size() == sentBefore + 1; }));
}

// Fingers on the picture: a pinch scales it about them and a two-finger drag moves it, each step sent; one finger
// moves nothing; a tap closes the viewer's menu. A PDF has no recognisers.
TEST_F(NonDicomServerTest, FingersScaleAndMoveAPictureAndATapClosesTheMenu) {
    setToken(kToken);
    const std::string url = address(kJpeg, "?frame=1");
    select(url, "image/jpeg");
    auto view = show(host, clientView(host, url));
    ASSERT_TRUE(view && view->picture());
    ASSERT_EQ(view->nonDicomView()->gestureRecognizers().size(), 3u);
    ui::TouchSimulator touches(window);
    const auto fitted = view->normalizedDimension();
    const auto fittedOrigin = view->normalizedOrigin();
    const std::size_t sentBefore = positions().size();

    touches.drag({500, 400}, {600, 500}, 4);  // one finger: neither pinch nor pan
    EXPECT_EQ(view->normalizedDimension().first, fitted.first);
    EXPECT_EQ(view->normalizedDimension().second, fitted.second);
    EXPECT_EQ(view->normalizedOrigin().first, fittedOrigin.first);
    EXPECT_EQ(view->normalizedOrigin().second, fittedOrigin.second);

    auto two = touches.touchesDown({{400, 400}, {600, 400}});  // 200 apart, spread to 300
    touches.touchesMove({{two[0], {375, 400}}, {two[1], {625, 400}}});
    touches.touchesMove({{two[0], {350, 400}}, {two[1], {650, 400}}});
    touches.touchesUp(two);
    EXPECT_NEAR(view->normalizedDimension().first, fitted.first * 1.5, 1e-6) << "scaled by the fingers' spread";
    const auto scaledOrigin = view->normalizedOrigin();

    two = touches.touchesDown({{400, 300}, {600, 300}});  // the same distance apart, moved 50 down
    touches.touchesMove({{two[0], {400, 320}}, {two[1], {600, 320}}});
    touches.touchesMove({{two[0], {400, 350}}, {two[1], {600, 350}}});
    touches.touchesUp(two);
    EXPECT_NEAR(view->normalizedOrigin().second, scaledOrigin.second + 50.0 / 800.0, 1e-3) << "moved with the fingers";
    EXPECT_NEAR(view->normalizedDimension().first, fitted.first * 1.5, 1e-6);
    ASSERT_TRUE(pumpUntil([&] { return positions().size() > sentBefore + 1; })) << "the steps are sent";

    const int closed = menu->closed;
    touches.tap({500, 400});
    EXPECT_EQ(menu->closed, closed + 1);

    select(address(kPdf), "application/pdf");
    auto document = show(host, clientView(host, address(kPdf)));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->viewType(), NonDicomViewTypeWeb);
    EXPECT_TRUE(document->nonDicomView()->gestureRecognizers().empty());
}

TEST_F(NonDicomServerTest, AParticipantsPdfIsTheNoticeUntilAPictureReplacesItAndItFetchesWithTheToken) {
    setToken(kToken);
    auto participant = joinAsParticipant();
    ASSERT_TRUE(participant);
    const std::string pdf = address(kPdf);
    select(pdf, "application/pdf");
    auto info = clientView(participant, pdf);
    ASSERT_TRUE(info);
    auto guest = NonDicomViewController::create(info, participant);
    guest->view()->setFrame({0, 0, 1000, 800});
    window->addSubview(guest->view());
    shown.push_back(guest);
    guest->updateFromAppstate();
    auto notice = guest->hostNotSharingImagesViewController();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->view()->superview(), guest->view());
    EXPECT_EQ(notice->view()->frame(), (ui::Rect{0, 0, 1000, 800}));
    EXPECT_EQ(notice->label()->text(), "The presenter is currently not sharing images.");
    EXPECT_EQ(notice->label()->numberOfLines(), 0);
    // Laid out, the text is centred in the view.
    notice->view()->layoutIfNeeded();
    EXPECT_NEAR(notice->label()->center().x, 500, 0.5);
    EXPECT_NEAR(notice->label()->center().y, 400, 0.5);
    EXPECT_EQ(guest->nonDicomView()->nonDicomDataView(), nullptr);
    EXPECT_TRUE(documentRequests().empty());  // the notice fetches nothing

    // The same view then shows a picture: the notice goes, and the picture is fetched with the token.
    const std::string jpeg = address(kJpeg, "?frame=1");
    const std::string path = "/ViewList/GUID-" + guest->viewGuid()->stringValue();
    serverDiff(modified(path + "/Url", jpeg) + modified(path + "/MimeType", "image/jpeg") +
               modified(path + "/Changed", "picture"));
    ASSERT_TRUE(pumpUntil([&] { return guest->nonDicomUrl() == jpeg; }));
    EXPECT_EQ(guest->hostNotSharingImagesViewController(), nullptr);
    EXPECT_EQ(notice->view()->superview(), nullptr);
    ASSERT_TRUE(waitForItem(guest));
    EXPECT_TRUE(guest->picture());
    auto requests = documentRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, kDocuments + kJpeg + "?frame=1&DataAccessToken=" + kEncodedToken);

    // The server itself answers the token without a cookie, and refuses a wrong one.
    httplib::Client http("127.0.0.1", server->port());
    EXPECT_EQ(http.Get(kDocuments + kPdf + "?DataAccessToken=" + kEncodedToken)->status, 200);
    EXPECT_EQ(http.Get(kDocuments + kPdf + "?DataAccessToken=wrong")->status, 401);
    EXPECT_EQ(http.Get(kDocuments + kPdf)->status, 401);
}

TEST_F(NonDicomServerTest, TheTokenGoesOnlyToTheSessionServerAndOtherHostsGetNoCookie) {
    setToken(kToken);
    // Another origin: the same address on another port, which would get the session's cookies (they ignore ports).
    httplib::Server other;
    std::atomic<int> hits{0};
    std::string seenTarget, seenCookie;
    std::mutex seenLock;
    other.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(seenLock);
        ++hits;
        seenTarget = req.target;
        seenCookie = req.get_header_value("Cookie");
        res.status = 404;
    });
    const int port = other.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { other.listen_after_bind(); });
    // stop() before the listening thread runs is lost, and join() would then wait for ever.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return other.is_running(); }, 30.0));
    net::Cookie cookie;
    cookie.name = "JSESSIONID";
    cookie.value = "session-secret";
    cookie.domain = "127.0.0.1";
    cookie.path = "/";
    net::CookieStore::shared()->setCookie(cookie);

    const std::string base = server->baseURL();
    const std::string foreign = "http://127.0.0.1:" + std::to_string(port) + "/picture.png";
    struct Case {
        std::string stateUrl;
        std::string expectedUrl;
    };
    const std::vector<Case> cases = {
        {base + kDocuments + kPng, base + kDocuments + kPng + "?DataAccessToken=" + kEncodedToken},
        {base + kDocuments + kJpeg + "?frame=1", base + kDocuments + kJpeg + "?frame=1&DataAccessToken=" + kEncodedToken},
        {kDocuments + kTiff, kDocuments + kTiff + "?DataAccessToken=" + kEncodedToken},
        {foreign, foreign},
        {"https://127.0.0.2:1/x.png?a=1", "https://127.0.0.2:1/x.png?a=1"},
    };
    const std::string url = address(kBmp);
    select(url, "image/bmp");
    auto controller = show(host, clientView(host, url));
    ASSERT_TRUE(controller);
    const std::string path = controller->path();
    int change = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stateUrl);
        serverDiff(modified(path + "/Url", c.stateUrl) + modified(path + "/Changed", "c" + std::to_string(++change)));
        ASSERT_TRUE(pumpUntil([&] { return controller->nonDicomUrl() == c.stateUrl; }));
        EXPECT_EQ(controller->url(), c.expectedUrl);
        waitForItem(controller);
    }
    // The relative address was fetched from the session's server with the token.
    const auto requests = documentRequests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const auto& request) {
        return request.first == kDocuments + kTiff + "?DataAccessToken=" + kEncodedToken && request.second;
    }));
    {
        std::lock_guard guard(seenLock);
        EXPECT_EQ(hits.load(), 1);
        EXPECT_EQ(seenTarget, "/picture.png");
        EXPECT_EQ(seenCookie, "");
    }
    EXPECT_TRUE(logged("status 404 from " + foreign));
    other.stop();
    serving.join();
}

TEST_F(NonDicomServerTest, RefusedItemsShowNothingSendNoPositionAndAreLogged) {
    setToken(kToken);
    struct Case {
        std::string name, url, mimeType, logged;
    };
    const std::vector<Case> cases = {
        {"a local file", "file:///etc/passwd", "image/png", "not an http(s) address"},
        {"another scheme", "ftp://127.0.0.1/x.png", "image/png", "not an http(s) address, from 127.0.0.1"},
        {"no such document", address(kCatalogueRoot + ".9.99"), "image/png", "status 404"},
        {"not a picture", address(kMp4), "image/png", "The picture does not decode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.url, c.mimeType);
        auto controller = show(host, clientView(host, c.url));
        ASSERT_TRUE(controller);
        EXPECT_NE(controller->lastFetchStatus(), 200);
        EXPECT_EQ(controller->picture(), nullptr);
        ASSERT_TRUE(controller->nonDicomView()->imageView());
        EXPECT_EQ(controller->nonDicomView()->imageView()->image(), nullptr);
        EXPECT_EQ(controller->originalImageWidth(), 0);
        EXPECT_EQ(controller->originalImageHeight(), 0);
        controller->reset();
        controller->updateAppStateWithImageCoordinates();
        EXPECT_TRUE(logged(c.logged)) << c.logged;
    }
    host->queueCommand("Marker", std::nullopt);
    waitForCommands("Marker");
    EXPECT_TRUE(positions().empty());
    EXPECT_FALSE(logged("/etc/passwd"));
    EXPECT_FALSE(logged(kEncodedToken));
}

TEST_F(NonDicomServerTest, ATypeChangeReplacesTheInnerViewAndTheSameTypeRecreatesItBehindTheOthers) {
    setToken(kToken);
    const std::string jpeg = address(kJpeg, "?frame=1");
    select(jpeg, "image/jpeg");
    auto controller = show(host, clientView(host, jpeg));
    ASSERT_TRUE(controller);
    auto view = controller->nonDicomView();
    auto first = view->nonDicomDataView();
    auto marker = ui::View::create();
    view->addSubview(marker);
    const std::string path = controller->path();
    auto change = [&](const std::string& url, const std::string& type, const std::string& tag) {
        serverDiff(modified(path + "/Url", url) + modified(path + "/MimeType", type) + modified(path + "/Changed", tag));
        ASSERT_TRUE(pumpUntil([&] { return controller->nonDicomUrl() == url; }));
        if (nonDicomViewTypeForMimeType(type) != NonDicomViewTypeNone) waitForItem(controller);
    };
    // The same type: a new inner view, behind the marker, which stays.
    change(address(kTiff), "image/tiff", "same");
    auto second = view->nonDicomDataView();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(view->subviews()[0], second);
    EXPECT_EQ(view->subviews()[1], marker);
    EXPECT_EQ(controller->picture()->width(), 300);

    // Another type: every subview goes, a document view comes; the PDF's first page is not blank.
    change(address(kPdf), "application/pdf", "pdf");
    ASSERT_EQ(view->subviews().size(), 1u);
    auto document = view->documentView();
    ASSERT_TRUE(document);
    EXPECT_FALSE(controller->gestureRecognizersInstalled());
    ASSERT_TRUE(document->pdfDocument());
    EXPECT_EQ(document->pdfDocument()->pageCount(), 2);
    auto snapshot = view->snapshotImage(1);
    ASSERT_TRUE(snapshot);
    std::set<std::uint32_t> colours;
    for (int y = 0; y < snapshot->height(); y += 7)
        for (int x = 0; x < snapshot->width(); x += 7) colours.insert(snapshot->pixelAt(x, y));
    EXPECT_GE(colours.size(), 3u);  // black around, white page, dark ink

    // A type outside the table: nothing at all.
    change(address(kTiff), "image/tif", "tif");
    EXPECT_TRUE(view->subviews().empty());
    EXPECT_EQ(view->nonDicomDataView(), nullptr);
}

TEST_F(NonDicomServerTest, AVideoShowsItsFirstFrameAndStopsOnTheNextItem) {
    setToken(kToken);
    const std::string mp4 = address(kMp4);
    select(mp4, "video/mp4");
    auto controller = show(host, clientView(host, mp4));
    ASSERT_TRUE(controller);
    auto document = controller->nonDicomView()->documentView();
    ASSERT_TRUE(document);
    ASSERT_TRUE(pumpUntil([&] { return document->firstFrameShown(); }));
    EXPECT_EQ(document->displayedFrame()->width(), 160);
    document->play();
    EXPECT_TRUE(document->isPlaying());
    // The next item stops the clip (the empty page) before the view changes.
    const std::string path = controller->path();
    serverDiff(modified(path + "/Url", address(kPng)) + modified(path + "/MimeType", "image/png") +
               modified(path + "/Changed", "next"));
    ASSERT_TRUE(pumpUntil([&] { return controller->nonDicomUrl() == address(kPng); }));
    EXPECT_FALSE(document->isPlaying());
    EXPECT_EQ(document->videoPlayer(), nullptr);
    EXPECT_EQ(document->displayedFrame(), nullptr);
}

// Another host that serves items as a test sets them, holds one answer until released, and streams one without
// end, telling when its reader has gone.
class ItemHost {
public:
    ItemHost() {
        _server.Get(R"(/item/([^/?]+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard guard(_lock);
            auto found = _items.find(req.matches[1]);
            if (found == _items.end()) {
                res.status = 404;
                return;
            }
            res.set_content(found->second.first, found->second.second);
        });
        _server.Get("/held.png", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock guard(_lock);
            _changed.wait(guard, [&] { return _released; });
            res.status = 404;
        });
        _server.Get("/endless.mp4", [this](const httplib::Request&, httplib::Response& res) {
            {
                std::lock_guard guard(_lock);
                ++_readersStarted;
            }
            // A first burst, then a slow drip, as a server that never ends sends: only a cancel ends it early, long
            // before it nears any download limit.
            res.set_chunked_content_provider("video/mp4", [this](std::size_t offset, httplib::DataSink& sink) {
                static const std::string chunk(16 * 1024, '\0');
                if (offset >= kEndlessBurst) {
                    std::unique_lock guard(_lock);
                    _changed.wait_for(guard, std::chrono::milliseconds(20), [&] { return _stopping; });
                }
                if (sink.write(chunk.data(), chunk.size()) && !stopping()) return true;
                std::lock_guard guard(_lock);
                ++_readersGone;
                _sentToGoneReader = offset;
                return false;
            });
        });
        // More than a cell's download limit, as fast as it goes, with no length announced.
        _server.Get("/large.mp4", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("video/mp4", [this](std::size_t offset, httplib::DataSink& sink) {
                static const std::string chunk(256 * 1024, '\0');
                if (offset >= kLargeItem) {
                    sink.done();
                    return true;
                }
                if (sink.write(chunk.data(), chunk.size()) && !stopping()) return true;
                std::lock_guard guard(_lock);
                _sentToGoneReader = offset;
                return false;
            });
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // stop() before the listening thread runs is lost, and join() would then wait for ever.
        base::RunLoop::main().runUntil([this] { return _server.is_running(); }, 30.0);
    }
    ~ItemHost() {
        {
            std::lock_guard guard(_lock);
            _released = true;
            _stopping = true;
        }
        _changed.notify_all();
        _server.stop();
        _thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }
    void set(const std::string& name, std::string bytes, const std::string& mimeType) {
        std::lock_guard guard(_lock);
        _items[name] = {std::move(bytes), mimeType};
    }
    int readersGone() const {
        std::lock_guard guard(_lock);
        return _readersGone;
    }
    int readersStarted() const {
        std::lock_guard guard(_lock);
        return _readersStarted;
    }
    // The bytes an answer had sent when its reader went.
    std::size_t sentToGoneReader() const {
        std::lock_guard guard(_lock);
        return _sentToGoneReader;
    }
    static constexpr std::size_t kEndlessBurst = 1024 * 1024;
    static constexpr std::size_t kLargeItem = 80 * 1024 * 1024;

private:
    bool stopping() const {
        std::lock_guard guard(_lock);
        return _stopping;
    }
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::map<std::string, std::pair<std::string, std::string>> _items;
    bool _released = false;
    bool _stopping = false;
    int _readersGone = 0;
    std::size_t _sentToGoneReader = 0;
    int _readersStarted = 0;
};

// A PNG of that size: noise (which does not compress) or a smooth ramp.
std::string pngOf(int width, int height, bool noise) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    auto pixels = std::make_unique<std::uint8_t[]>(stride * height);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.get() + y * stride + x * 4;
            seed = seed * 1664525u + 1013904223u;
            const auto value = static_cast<std::uint8_t>(noise ? seed >> 24 : (x * 255) / width);
            p[0] = value;
            p[1] = static_cast<std::uint8_t>(noise ? seed >> 16 : (y * 255) / height);
            p[2] = value;
            p[3] = 0xFF;
        }
    return ui::Image::create(width, height, stride, std::move(pixels))->pngData().toString();
}

class NonDicomItemTest : public NonDicomServerTest {
protected:
    void SetUp() override {
        NonDicomServerTest::SetUp();
        setToken(kToken);
    }
    void TearDown() override {
        base::UserDefaults::standardUserDefaults()->removeObjectForKey(UserDefaultClientDataDownloadLimit);
        NonDicomServerTest::TearDown();
    }
    // A controller showing a picture of the session's server, whose entry the test then points elsewhere.
    std::shared_ptr<NonDicomViewController> shownPicture() {
        select(address(kBmp), "image/bmp");
        return show(host, clientView(host, address(kBmp)));
    }
    void point(const std::shared_ptr<NonDicomViewController>& controller, const std::string& url,
               const std::string& mimeType) {
        static int change = 0;
        const std::string path = controller->path();
        serverDiff(modified(path + "/Url", url) + modified(path + "/MimeType", mimeType) +
                   modified(path + "/Changed", "item-" + std::to_string(++change)));
        ASSERT_TRUE(pumpUntil([&] { return controller->nonDicomUrl() == url; }));
    }
    ItemHost items;
};

// An answer that comes after the entry has moved on to another item changes nothing, and is not reported.
TEST_F(NonDicomItemTest, AnAnswerForAnAddressTheEntryNoLongerNamesIsDropped) {
    auto controller = shownPicture();
    ASSERT_TRUE(controller);
    const std::string held = items.url("/held.png");
    std::atomic<bool> heldAnswered{false};
    struct Observer : base::Object {};
    auto observer = std::make_shared<Observer>();
    base::NotificationCenter::defaultCenter()->addObserver(
        observer, net::HTTPClientTaskDidCompleteNotification, nullptr, [&](const base::Notification& note) {
            auto task = std::dynamic_pointer_cast<net::HTTPClientTask>(note.object);
            const auto& url = task ? task->originalRequest().url() : std::nullopt;
            // The completion runs right after this notification, in the same pass.
            if (url && url->path() == "/held.png") base::RunLoop::main().post([&] { heldAnswered = true; });
        });
    point(controller, held, "image/png");
    ASSERT_TRUE(controller->isFetching());
    point(controller, address(kTiff), "image/tif");  // shows nothing, fetches nothing
    ASSERT_TRUE(pumpUntil([&] { return heldAnswered.load(); }));
    EXPECT_EQ(controller->lastFetchStatus(), 0);
    EXPECT_FALSE(controller->isFetching());
    EXPECT_FALSE(logged("held.png"));
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

// The download of an item that is replaced, or whose controller goes, stops at once.
TEST_F(NonDicomItemTest, AReplacedOrDroppedDownloadIsCancelled) {
    for (const bool dropped : {false, true}) {
        SCOPED_TRACE(dropped ? "dropped" : "replaced");
        auto controller = shownPicture();
        ASSERT_TRUE(controller);
        const int gone = items.readersGone(), started = items.readersStarted();
        point(controller, items.url("/endless.mp4"), "video/mp4");
        ASSERT_TRUE(controller->isFetching());
        ASSERT_TRUE(pumpUntil([&] { return items.readersStarted() > started; }));
        if (dropped) {
            controller->view()->removeFromSuperview();
            shown.clear();
            std::weak_ptr<NonDicomViewController> weak = controller;
            controller.reset();
            ASSERT_TRUE(weak.expired());
        } else {
            point(controller, address(kJpeg, "?frame=1"), "image/jpeg");
        }
        EXPECT_TRUE(pumpUntil([&] { return items.readersGone() > gone; }));
        // The burst may be sent whole before the cancel arrives on a loaded machine; the drip after it takes
        // seconds to reach half the limit, where a download nothing cancels would run on to the limit itself.
        EXPECT_LT(items.sentToGoneReader(), UserPreferences::clientDataDownloadLimit() / 2)
            << "the reader went well before the download limit";
        if (controller) {
            ASSERT_TRUE(waitForItem(controller));
            EXPECT_EQ(controller->lastFetchStatus(), 200);
            EXPECT_EQ(controller->picture()->width(), 400);
        }
    }
}

// An item beyond the download limit is refused, said so in one line; the setting lets a larger one in.
TEST_F(NonDicomItemTest, AnItemBeyondTheDownloadLimitIsRefusedAndTheSettingRaisesIt) {
    const std::string noise = pngOf(800, 800, true);  // about 2.5 MB
    ASSERT_GT(noise.size(), 1024u * 1024u * 3 / 2);
    items.set("noise.png", noise, "image/png");
    auto controller = shownPicture();
    ASSERT_TRUE(controller);
    auto defaults = base::UserDefaults::standardUserDefaults();
    defaults->setInteger(1, UserDefaultClientDataDownloadLimit);
    const std::string url = items.url("/item/noise.png");
    point(controller, url + "?patient=Doe", "image/png");
    ASSERT_TRUE(waitForItem(controller));
    EXPECT_EQ(controller->lastFetchStatus(), -1);
    EXPECT_EQ(controller->picture(), nullptr);
    const auto lines = log.linesStartingWith("");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                  return line.find("larger than the download limit of 1 MB") != std::string::npos &&
                         line.find(url) != std::string::npos;
              }),
              1);
    EXPECT_FALSE(logged("Doe"));

    defaults->setObject(base::Value("8"), UserDefaultClientDataDownloadLimit);
    point(controller, url, "image/png");
    ASSERT_TRUE(waitForItem(controller));
    EXPECT_EQ(controller->lastFetchStatus(), 200);
    ASSERT_TRUE(controller->picture());
    EXPECT_EQ(controller->picture()->width(), 800);
}

// Without the setting, an item larger than a cell shows is refused while it arrives: its reader goes near the
// default limit, not after the whole item, and the line names that limit.
TEST_F(NonDicomItemTest, AnItemLargerThanACellShowsIsRefusedByDefaultWhileItArrives) {
    auto controller = shownPicture();
    ASSERT_TRUE(controller);
    const std::size_t limit = UserPreferences::clientDataDownloadLimit();
    point(controller, items.url("/large.mp4"), "video/mp4");
    ASSERT_TRUE(waitForItem(controller));
    EXPECT_EQ(controller->lastFetchStatus(), -1);
    EXPECT_TRUE(logged("larger than the download limit of 64 MB"));
    EXPECT_TRUE(pumpUntil([&] { return items.sentToGoneReader() > 0; })) << "the reader went before the end";
    EXPECT_LT(items.sentToGoneReader(), limit + limit / 2);
}

// A picture far larger than its cell is decoded at no more than the cell's pixels, decoded again when the cell grows;
// its declared size still places it.
TEST_F(NonDicomItemTest, ALargePictureIsDrawnFromACopyScaledToItsView) {
    items.set("wide.png", pngOf(8192, 2048, false), "image/png");
    auto controller = shownPicture();
    ASSERT_TRUE(controller);
    point(controller, items.url("/item/wide.png"), "image/png");
    ASSERT_TRUE(waitForItem(controller));
    ASSERT_EQ(controller->lastFetchStatus(), 200);
    const double scale = ui::Screen::mainScreen()->scale();
    ASSERT_TRUE(controller->picture() && controller->displayedPicture());
    EXPECT_EQ(controller->picture()->width(), static_cast<int>(1000 * scale));
    EXPECT_EQ(controller->picture()->size().width, 8192);
    EXPECT_EQ(controller->originalImageWidth(), 8192);
    EXPECT_EQ(controller->originalImageHeight(), 2048);
    EXPECT_EQ(controller->displayedPicture()->width(), static_cast<int>(1000 * scale));
    EXPECT_EQ(controller->displayedPicture()->height(), static_cast<int>(250 * scale));
    auto imageView = controller->nonDicomView()->imageView();
    EXPECT_EQ(imageView->image(), controller->displayedPicture());

    // Twice the size: a copy twice as large replaces it.
    controller->view()->setFrame({0, 0, 2000, 1600});
    controller->view()->layoutIfNeeded();
    ASSERT_TRUE(pumpUntil([&] { return imageView->image()->width() == static_cast<int>(2000 * scale); }));
    EXPECT_EQ(imageView->image(), controller->displayedPicture());
    EXPECT_EQ(imageView->image()->height(), static_cast<int>(500 * scale));
    EXPECT_EQ(controller->picture()->width(), static_cast<int>(2000 * scale));
    EXPECT_EQ(controller->originalImageWidth(), 8192);
}

// A video without a frame that decodes fails as a damaged document does: status -1 and one line naming it.
TEST_F(NonDicomItemTest, AVideoThatDoesNotDecodeIsAFailureNamedOnce) {
    httplib::Client http("127.0.0.1", server->port());
    auto clip = http.Get(kDocuments + kMp4 + "?DataAccessToken=" + kEncodedToken);
    ASSERT_TRUE(clip && clip->status == 200);
    std::string damaged = clip->body;
    const std::size_t media = damaged.find("mdat");
    ASSERT_NE(media, std::string::npos);
    for (std::size_t i = media + 4; i < damaged.size(); ++i) damaged[i] = '\0';
    items.set("damaged.mp4", damaged, "video/mp4");
    items.set("whole.mp4", clip->body, "video/mp4");
    auto controller = shownPicture();
    ASSERT_TRUE(controller);

    const std::string url = items.url("/item/damaged.mp4");
    point(controller, url + "?patient=Doe", "video/mp4");
    ASSERT_TRUE(waitForItem(controller));
    EXPECT_EQ(controller->lastFetchStatus(), -1);
    const auto lines = log.linesStartingWith("");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                  return line.find("video does not play") != std::string::npos && line.find(url) != std::string::npos;
              }),
              1);
    EXPECT_FALSE(logged("Doe"));

    point(controller, items.url("/item/whole.mp4"), "video/mp4");
    ASSERT_TRUE(waitForItem(controller));
    EXPECT_EQ(controller->lastFetchStatus(), 200);
    EXPECT_TRUE(controller->nonDicomView()->documentView()->firstFrameShown());
}

// Without the media module a PDF or a video cannot be drawn: the cell says so instead of staying blank, the log
// names it once, and a picture still shows; with the module back, the same document shows and the notice goes.
TEST_F(NonDicomItemTest, WithoutTheMediaModuleAPdfOrVideoCellSaysItCannotShowItAndTheLogNamesItOnce) {
    httplib::Client http("127.0.0.1", server->port());
    auto pdf = http.Get(kDocuments + kPdf + "?DataAccessToken=" + kEncodedToken);
    auto clip = http.Get(kDocuments + kMp4 + "?DataAccessToken=" + kEncodedToken);
    ASSERT_TRUE(pdf && pdf->status == 200 && clip && clip->status == 200);
    items.set("letter.pdf", pdf->body, "application/pdf");
    items.set("clip.mp4", clip->body, "video/mp4");
    items.set("photo.png", pngOf(64, 48, false), "image/png");
    auto controller = shownPicture();
    ASSERT_TRUE(controller);
    struct Restore {
        ~Restore() { ui::media::setModulePathForTesting(std::nullopt); }
    } restore;
    testsupport::TemporaryDirectory nowhere;
    ui::media::setModulePathForTesting(nowhere.file("libplatform-media.so"));

    auto notice = [&] { return controller->nonDicomView()->unsupportedNotice(); };
    struct Case {
        const char* item;
        const char* mimeType;
        bool shown;  // the item shows, with no notice
    } cases[] = {
        {"/item/letter.pdf", "application/pdf", false},
        {"/item/photo.png", "image/png", true},
        {"/item/clip.mp4", "video/mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string url = items.url(c.item);
        point(controller, url, c.mimeType);
        ASSERT_TRUE(waitForItem(controller));
        controller->reset();  // a fit loads the item into its view again
        if (c.shown) {
            EXPECT_EQ(controller->lastFetchStatus(), 200);
            EXPECT_FALSE(notice());
            continue;
        }
        EXPECT_EQ(controller->lastFetchStatus(), -1);
        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->superview(), controller->nonDicomView());
        EXPECT_FALSE(notice()->isHidden());
        EXPECT_EQ(notice()->text(), "This kind of document cannot be shown here.");
        EXPECT_FALSE(notice()->isTruncated());
        const auto lines = log.linesStartingWith("");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(url) != std::string::npos; }),
                  1)
            << "one line for the item";
    }

    ui::media::setModulePathForTesting(std::nullopt);
    point(controller, items.url("/item/letter.pdf?again"), "application/pdf");
    ASSERT_TRUE(waitForItem(controller));
    EXPECT_EQ(controller->lastFetchStatus(), 200);
    EXPECT_FALSE(notice()) << "the next item takes the notice away";
}

}  // namespace
}  // namespace orvixtest::imaging
