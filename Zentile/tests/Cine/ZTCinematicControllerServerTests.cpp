// Cine against the reference server: the server makes a frame list of a view's slices, the controller follows
// its catalogue, fetches every frame in small requests, buffers, plays on a display link stepped by hand, and the
// list goes when the controller does.
#include <gtest/gtest.h>

#include "Cine/CineTestSupport.h"
#include "Zentile/Cine/ZTCineView.h"
#include "Zentile/Cine/ZTFrame.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Renderers/RendererTestSupport.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Views/ViewTestSupport.h"
#include "support/ReferenceServer.h"
#include "platform/ui/DisplayLink.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Screen.h"

using namespace zentile;

namespace {

using namespace cinetest;
using namespace viewtest;

constexpr std::int64_t kSlices = 128;  // the server's phantom has this many
constexpr double kCinePatience = 90.0;

class ZTCineAgainstServer : public zentile::test::ReferenceServerTest {
protected:
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        ReferenceServerTest::SetUp();
        ui::DisplayLink::setSteppedByHand(true);
        screenScale = ui::Screen::mainScreen()->scale();
        ui::Screen::mainScreen()->setScale(1.0);
        framework = ZTFramework::create();
        client = framework->client();
        client->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(server->user(), server->password()));
        client->connect(server->applicationURL());
        ASSERT_TRUE(pumpUntil([this] { return framework->isStateInitialized(); })) << "state " << client->sessionState();
        cineView = ZTCineView::create({0, 0, 256, 256});
        delegate = std::make_shared<RecordingCineDelegate>();
    }

    void TearDown() override {
        if (controller) controller->pause();
        controller.reset();
        if (client && client->isConnected()) client->disconnectSynchronous();
        if (client) pumpUntil([this] { return !client->isConnected() && !client->disconnectionInProgress(); });
        drainMainLoop();
        client.reset();
        framework.reset();
        ui::DisplayLink::setSteppedByHand(false);
        ui::Screen::mainScreen()->setScale(screenScale);
        ReferenceServerTest::TearDown();
    }

    void makeController() {
        controller = ZTCinematicController::create(cineView, framework);
        controller->setDelegate(delegate);
    }

    bool allFetched() const {
        return controller->frameCount() == kSlices && controller->fetchedFrameCount() == static_cast<std::size_t>(kSlices);
    }

    // Every recorded command of that type, in order.
    std::vector<ZTXmlElement::Ref> recorded(const std::string& type) const { return recordedCommands(*server, type); }

    std::shared_ptr<ZTFramework> framework;
    double screenScale = 1.0;
    std::shared_ptr<ZTWebClient> client;
    std::shared_ptr<ZTCineView> cineView;
    std::shared_ptr<RecordingCineDelegate> delegate;
    std::shared_ptr<ZTCinematicController> controller;
};

TEST_F(ZTCineAgainstServer, FetchesBuffersPlaysAndDestroysAServerFrameList) {
    makeController();
    const std::string id = controller->cinematicId();
    const std::string path = controller->cinematicPath();
    ASSERT_TRUE(pumpUntil([&] { return controller->frameCount() == kSlices; }, kCinePatience));
    EXPECT_EQ(controller->maxFrameCount(), kSlices);
    // The application buffers: playing forward, the state goes back to 1 once 20 frames ahead are here.
    controller->setMinimumBufferSize(20);
    controller->setState(2);
    controller->playForward();
    ASSERT_TRUE(pumpUntil([&] { return controller->state() == 1; }, kCinePatience));
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(controller->isFrameFetched(i)) << i;

    ASSERT_TRUE(pumpUntil([&] { return allFetched(); }, kCinePatience)) << controller->fetchedFrameCount();
    auto first = controller->frameAtIndex(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->mimeType(), "image/jpeg");
    EXPECT_EQ(first->encodingQuality(), 90);
    EXPECT_DOUBLE_EQ(first->deltaT(), 0.05f);
    ASSERT_TRUE(cineView->cineImageLayer()->contents());
    EXPECT_EQ(cineView->cineImageLayer()->contents()->width(), 256);

    // The server heard the cine's own words, five frames at a time, and nothing more once every frame was here.
    auto generate = recorded("GenerateCine");
    ASSERT_EQ(generate.size(), 1u);
    EXPECT_EQ(generate[0]->getChildText("CinematicId"), id);
    drainMainLoop();
    auto requests = recorded("ImageListFrameRequest");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]->getChildText("ImageListId"), id);
    EXPECT_EQ(requests[0]->getChildText("DestinationPath"), id);
    EXPECT_EQ(requests[0]->childForName("Frames")->elementsForName("Frame").size(), 5u);
    EXPECT_EQ(requests.size(), static_cast<std::size_t>((kSlices + 4) / 5));

    // Three refreshes per frame at 0.05 s; each step shows the next slice, and the last wraps to the first.
    controller->setFrameDeltaT(0.05);
    const auto shownAt0 = cineView->cineImageLayer()->contents();
    ui::DisplayLink::stepDisplay(3);
    EXPECT_EQ(controller->currentFrameIndex(), 1);
    EXPECT_NE(cineView->cineImageLayer()->contents(), shownAt0);
    controller->setCurrentFrameIndex(kSlices - 1);
    ui::DisplayLink::stepDisplay(3);
    EXPECT_EQ(controller->currentFrameIndex(), 0);

    // A damaged part from the stream: the record before the damage is taken, the session goes on.
    const base::Data replacement = renderertest::solidPNG(8, 8, 10, 200, 10);
    base::Data damaged = frameBatch({{*controller->frameAtIndex(5)->frameId(), replacement},
                                     {*controller->frameAtIndex(6)->frameId(), replacement, 1 << 30}});
    auto pushed = server->control("POST", "/_control/push?description=" + id + "&type=application/octet-stream",
                                  damaged.toString(), "application/octet-stream");
    ASSERT_EQ(pushed.status, 200);
    ASSERT_TRUE(pumpUntil([&] { return controller->frameAtIndex(5)->frameData()->length() == replacement.length(); }));
    EXPECT_NE(controller->frameAtIndex(6)->frameData()->length(), replacement.length());
    EXPECT_TRUE(client->isConnected());

    // When the controller goes, so does the list, on the server and in the client's copy of the state.
    controller->pause();
    controller.reset();
    auto manager = framework->state()->stateManager();
    ASSERT_TRUE(pumpUntil([&] { return manager->getTree(path, false) == nullptr; }));
    EXPECT_EQ(recorded("DestroyCine").size(), 1u);
    auto state = server->control("GET", "/_control/state");
    EXPECT_EQ(state.body.find("ImageList-" + id), std::string::npos);
}

// A view that takes PNG pictures gets PNG frames, and they show. (The view is connected by its commands alone:
// the cine needs the server's view, not a view on this side.)
TEST_F(ZTCineAgainstServer, FramesOfAPngViewShow) {
    const std::string viewName = "Axial";
    client->queueCommand("ConnectView", base::Dictionary{{"Path", viewName}});
    client->queueCommand("ResizeView", base::Dictionary{{"Path", viewName}, {"Width", "128"}, {"Height", "128"}});
    client->queueCommand("UpdateEncoderConfiguration",
                         base::Dictionary{{"Path", viewName},
                                          {"EncoderConfiguration", base::Value(configurationOf("image/png", 100)->toXML())}});
    ASSERT_TRUE(pumpUntil([&] { return !recorded("UpdateEncoderConfiguration").empty(); }));

    makeController();
    ASSERT_TRUE(pumpUntil([&] { return controller->isFrameFetched(0); }, kCinePatience));
    EXPECT_EQ(controller->frameAtIndex(0)->mimeType(), "image/png");
    const auto& shown = cineView->cineImageLayer()->contents();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 128);  // the view's size
    auto decoded = ui::Image::imageWithPNGData(controller->frameAtIndex(0)->frameData()->bytes(),
                                               controller->frameAtIndex(0)->frameData()->length());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(shown->pixelAt(64, 64), decoded->pixelAt(64, 64));
}

}  // namespace
