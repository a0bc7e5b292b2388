// Two frameworks in one process on one reference-server session: the owner shares it through a link, the guest
// joins with the link and its password, and each shows the view "Axial" (256 x 256 points, in a window of its
// own) with a toolset of the cursor and polyline tools. What one draws appears on the other's markup layer in the
// drawer's colour; the server enforces the owner's rights.
#include <gtest/gtest.h>

#include <mutex>

#include "Collaboration/CollaborationTestSupport.h"
#include "Zentile/Views/ZTAcetateToolset.h"
#include "Zentile/Views/ZTCollaborationLayer.h"
#include "Zentile/Markup/ZTClearMarkupTool.h"
#include "Zentile/Markup/ZTCursorPositionTool.h"
#include "Zentile/Markup/ZTPolylineTool.h"
#include "Session/SessionTestSupport.h"
#include "platform/ui/Layer.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Window.h"

using namespace zentile;

namespace {

using namespace collabtest;
using zentile::test::controlXml;

const std::string kViewName = "Axial";
const ZTColor kOwnerColor = ZTColor::colorWithRgb(0, 170, 0);
const ZTColor kGuestColor = ZTColor::fromKnownColor(ZTKnownColorRed);  // the guest has no colour of its own

// One participant: its framework, window, view and tools.
struct Participant {
    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ZTView> view;
    std::shared_ptr<ZTAcetateToolset> toolset;
    std::shared_ptr<ZTCursorPositionTool> cursor;
    std::shared_ptr<ZTPolylineTool> polyline;
    std::shared_ptr<ZTClearMarkupTool> clear;

    std::shared_ptr<ZTCollaborationManager> manager() const { return framework->collaborationManager(); }
    ZTGuid::Ref id() const { return manager()->sessionId(); }

    void show() {
        window = ui::Window::create({0, 0, 256, 256});
        window->setHidden(false);
        view = ZTView::create(framework, {0, 0, 256, 256});
        view->setInputTransmissionEnabled(false);  // the markup only: the picture stays as it is
        window->addSubview(view);
        view->setViewName(kViewName);
        toolset = ZTAcetateToolset::create();
        cursor = ZTCursorPositionTool::create();
        polyline = ZTPolylineTool::create();
        clear = ZTClearMarkupTool::create();
        for (const auto& tool : std::vector<ZTAcetateToolset::Tool>{cursor, polyline, clear}) toolset->registerTool(tool);
        toolset->setDefaultTool(cursor);
        view->setAcetateToolset(toolset);
    }
    bool hasPicture() const {
        auto renderer = view ? view->activeRenderer() : nullptr;
        return renderer && renderer->sourceSize() == ZTRectangle(0, 0, 256, 256);
    }
    void pointer(const char* type, double x, double y, std::uint64_t buttons = 0) {
        view->queueMouseEvent(type, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), buttons, 0);
    }
    // The markup layer as it is drawn now.
    std::shared_ptr<ui::BitmapContext> markup() const {
        auto bitmap = ui::BitmapContext::create({256, 256});
        view->collaborationLayer()->markupLayer()->renderInContext(*bitmap);
        return bitmap;
    }
    void takeDown() {
        if (view) {
            view->setAcetateToolset(nullptr);
            toolset->setActiveView(nullptr);
            view->removeFromSuperview();
        }
        view.reset();
        toolset.reset();
        if (framework && framework->client()->isConnected()) framework->client()->disconnectSynchronous();
        if (framework) pumpUntil([this] { return !framework->client()->isConnected(); });
        drainMainLoop();
        window.reset();
        framework.reset();
    }
};

class SharedSession : public zentile::test::ReferenceServerTest {
protected:
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        ReferenceServerTest::SetUp();
        // A screen of one pixel per point: each view asks for, and gets, pictures of 256 x 256 pixels.
        screenScale = ui::Screen::mainScreen()->scale();
        ui::Screen::mainScreen()->setScale(1.0);
        owner.framework = newFramework();
        base::Dictionary parameters;
        parameters.set("AcceptLanguage", "en-US");
        owner.framework->client()->connect(server->applicationURL(), parameters);
        ASSERT_TRUE(pumpUntil([this] { return owner.framework->isStateInitialized(); }));

        shareAddress = share("secret");
        ASSERT_FALSE(shareAddress.empty());
        guest.framework = newFramework();
        guest.framework->client()->joinSession(shareAddress, "secret");
        ASSERT_TRUE(pumpUntil([this] { return guest.framework->isStateInitialized(); }));
        ASSERT_TRUE(owner.manager()->isInitialized());
        ASSERT_TRUE(guest.manager()->isInitialized());
        ASSERT_TRUE(guest.manager()->ownerSession()->isEqual(owner.id().get()));

        owner.manager()->setDefaultColor(kOwnerColor);
        owner.show();
        guest.show();
        ASSERT_TRUE(pumpUntil([this] {
            return owner.hasPicture() && guest.hasPicture() &&
                   guest.manager()->getSessionDefaultColor(*owner.id()) == kOwnerColor;
        }));
    }

    void TearDown() override {
        guest.takeDown();
        owner.takeDown();
        ui::Screen::mainScreen()->setScale(screenScale);
        ReferenceServerTest::TearDown();
    }

    std::shared_ptr<ZTFramework> newFramework() const {
        auto framework = ZTFramework::create();
        framework->client()->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(server->user(), server->password()));
        return framework;
    }

    std::string share(const std::string& password) {
        struct Result {
            std::mutex lock;
            bool done = false;
            std::string address;
        };
        auto result = std::make_shared<Result>();
        owner.framework->client()->getSessionShareUrlAsyncWithPassword(
            password, std::nullopt, 3600, [result](const std::optional<net::URL>& url, const std::optional<base::Error>&) {
                std::lock_guard guard(result->lock);
                result->address = url ? url->absoluteString() : std::string();
                result->done = true;
            });
        pumpUntil([result] {
            std::lock_guard guard(result->lock);
            return result->done;
        });
        std::lock_guard guard(result->lock);
        return result->address;
    }

    // The server's copy of the state's text at the path, or nullopt.
    std::optional<std::string> serverValue(const std::string& path) const {
        auto state = controlXml(*server, "/_control/state");
        auto element = state ? state->resolvePath(path, false) : nullptr;
        return element ? element->getText() : std::nullopt;
    }
    bool serverHas(const std::string& path) const {
        auto state = controlXml(*server, "/_control/state");
        return state && state->resolvePath(path, false);
    }

    // A change of the guest's own entry, after whatever it sent before: once the server has it, it has handled
    // everything the guest sent earlier; once the owner's copy has it, the owner has had everything the server
    // relayed before it (one channel, in order), so what the owner lacks then was never relayed.
    void guestMarker(const std::string& value) {
        guest.manager()->updateUserInfo("Marker", value);
        ASSERT_TRUE(pumpUntil([&] { return serverValue(sessionPath(*guest.id()) + "/UserInfo/Marker") == value; }));
        ASSERT_TRUE(pumpUntil([&] {
            auto info = owner.manager()->getSessionUserInfo(*guest.id());
            return info && info->getChildText("Marker") == value;
        }));
    }

    bool eventually(const std::function<bool()>& condition) { return pumpUntil(condition); }

    Participant owner;
    Participant guest;
    std::string shareAddress;
    double screenScale = 1.0;
};

TEST_F(SharedSession, TheOwnersCursorAndStrokesAppearOnTheGuestsMarkupLayer) {
    owner.pointer("MouseMove", 100, 60);
    // The arrow's shaft runs from the pointer 8 points right and 12 down.
    EXPECT_TRUE(eventually([&] { return paintedNear(*guest.markup(), 104, 66, kOwnerColor); }));
    EXPECT_TRUE(blankNear(*guest.markup(), 200, 200));

    owner.toolset->activateTool(owner.polyline);
    owner.pointer("MouseDown", 40, 200, 1);
    owner.pointer("MouseMove", 120, 200, 1);
    owner.pointer("MouseMove", 200, 200, 1);
    owner.pointer("MouseUp", 200, 200);
    EXPECT_TRUE(eventually([&] {
        auto drawn = guest.markup();
        return paintedNear(*drawn, 80, 200, kOwnerColor) && paintedNear(*drawn, 160, 200, kOwnerColor);
    }));
    // What the guest shows is what the state says: the owner's stroke, in normalised points.
    auto strokes = instancesOf(guest.framework, kViewName, *owner.id(), "Polyline");
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0]->elementForName("Markup")->getText().value_or("").substr(0, 13), "0.1562,0.7812");

    // The owner's window shows the same markup as the guest's, over the picture: its own cursor only once it
    // asks for it.
    EXPECT_FALSE(paintedNear(*owner.markup(), 104, 66, kOwnerColor));
    owner.manager()->setOwnCursorVisible(true);
    owner.pointer("MouseMove", 110, 60);
    EXPECT_TRUE(eventually([&] { return paintedNear(*owner.markup(), 114, 66, kOwnerColor); }));
}

TEST_F(SharedSession, MarkupThatIsNotVisibleIsNeitherDrawnNorWritten) {
    guest.pointer("MouseMove", 60, 60);
    ASSERT_TRUE(eventually([&] { return paintedNear(*owner.markup(), 64, 66, kGuestColor); }));

    owner.manager()->setMarkupVisible(guest.id(), false);
    EXPECT_TRUE(eventually([&] { return blankNear(*owner.markup(), 64, 66); })) << "the owner no longer draws it";
    ASSERT_TRUE(eventually([&] { return !guest.manager()->getMarkupVisible(guest.id()); }));

    // Hidden, the guest starts no new markup.
    guest.toolset->activateTool(guest.polyline);
    guest.pointer("MouseDown", 40, 150, 1);
    guest.pointer("MouseMove", 200, 150, 1);
    guest.pointer("MouseUp", 200, 150);
    guestMarker("hidden");
    EXPECT_TRUE(instancesOf(guest.framework, kViewName, *guest.id(), "Polyline").empty());
    EXPECT_FALSE(serverHas(ZTCollaborationManager::getMarkupTypePath(kViewName, *guest.id(), "Polyline")));

    // Its cursor, started before, still follows the pointer (to 200, 150); shown again, it is drawn there.
    owner.manager()->setMarkupVisible(guest.id(), true);
    EXPECT_TRUE(eventually([&] { return paintedNear(*owner.markup(), 204, 156, kGuestColor); })) << "shown again";
}

TEST_F(SharedSession, TheClearToolTakesOnlyTheLocalMarkup) {
    owner.toolset->activateTool(owner.polyline);
    owner.pointer("MouseDown", 40, 200, 1);
    owner.pointer("MouseMove", 200, 200, 1);
    owner.pointer("MouseUp", 200, 200);
    guest.pointer("MouseMove", 60, 60);
    ASSERT_TRUE(eventually([&] { return paintedNear(*guest.markup(), 120, 200, kOwnerColor); }));
    ASSERT_TRUE(eventually([&] { return paintedNear(*owner.markup(), 64, 66, kGuestColor); }));

    owner.toolset->activateTool(owner.clear);
    EXPECT_TRUE(eventually([&] { return blankNear(*guest.markup(), 120, 200); }));
    EXPECT_TRUE(paintedNear(*owner.markup(), 64, 66, kGuestColor)) << "the guest's cursor stays";
    EXPECT_EQ(instancesOf(guest.framework, kViewName, *guest.id(), "CursorPosition").size(), 1u);
    EXPECT_TRUE(instancesOf(owner.framework, kViewName, *owner.id(), "Polyline").empty());
}

TEST_F(SharedSession, OnlyTheOwnerChangesAnotherParticipantsEntries) {
    owner.pointer("MouseMove", 100, 60);
    guest.pointer("MouseMove", 60, 60);
    const std::string ownerMarkup = ZTCollaborationManager::getMarkupViewPath(kViewName, *owner.id());
    const std::string guestMarkup = ZTCollaborationManager::getMarkupViewPath(kViewName, *guest.id());
    ASSERT_TRUE(eventually([&] { return serverHas(ownerMarkup) && serverHas(guestMarkup); }));

    // The guest may not hide the owner, rewrite its user information or remove its markup: the server neither
    // applies nor relays it (the guest's own copy has the change, nobody else's does).
    guest.manager()->setMarkupVisible(owner.id(), false);
    auto info = ZTXmlElement::elementWithName("UserInfo");
    info->setText("UserName", "someone else");
    guest.manager()->setSessionUserInfo(*owner.id(), info);
    guest.manager()->removeAcetateMarkup(kViewName, owner.id());
    guestMarker("after the refused writes");
    EXPECT_EQ(serverValue(sessionPath(*owner.id()) + "/MarkupVisible"), "True");
    EXPECT_NE(serverValue(sessionPath(*owner.id()) + "/UserInfo/UserName"), "someone else");
    EXPECT_TRUE(serverHas(ownerMarkup));
    drainMainLoop();
    EXPECT_TRUE(owner.manager()->getMarkupVisible(owner.id()));
    EXPECT_FALSE(instancesOf(owner.framework, kViewName, *owner.id(), "CursorPosition").empty());

    // The owner may: the guest's user information, its visibility and its markup.
    auto role = ZTXmlElement::elementWithName("UserInfo");
    role->setText("Role", "reader");
    owner.manager()->setSessionUserInfo(*guest.id(), role);
    owner.manager()->removeAcetateMarkup(kViewName, guest.id());
    EXPECT_TRUE(eventually([&] {
        auto userInfo = guest.manager()->getSessionUserInfo(*guest.id());
        return userInfo && userInfo->getChildText("Role") == "reader" &&
               instancesOf(guest.framework, kViewName, *guest.id(), "CursorPosition").empty();
    }));
    EXPECT_FALSE(serverHas(guestMarkup));
}

TEST_F(SharedSession, TheShareIsJoinedOnlyWithItsPassword) {
    auto intruder = newFramework();
    intruder->client()->joinSession(shareAddress, "guess");
    ASSERT_TRUE(pumpUntil([&] { return intruder->client()->sessionState() == ZTSessionStateDisconnected; }));
    ASSERT_TRUE(intruder->client()->acquireException());
    EXPECT_EQ(intruder->client()->acquireException()->userInfo()["ErrorCode"].integerValue(), 403);
    EXPECT_FALSE(intruder->isStateInitialized());
    auto sessions = controlXml(*server, "/_control/sessions");
    ASSERT_TRUE(sessions);
    EXPECT_EQ(sessions->elementsForName("session")[0]->elementsForName("connection").size(), 2u);
}

}  // namespace
