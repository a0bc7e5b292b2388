// The view on its own: a framework whose client is not connected keeps every command it is given, so the tests
// read what the view asked for from the client's queue, and hand parts to the view as the routing would.
#include <gtest/gtest.h>

#include <thread>

#include "Zentile/Diagnostics/ZTEventTimerProfiler.h"
#include "Zentile/Diagnostics/ZTFrequencyProfiler.h"
#include "Zentile/Diagnostics/ZTLazySimpleValueProfiler.h"
#include "Zentile/Diagnostics/ZTRateProfiler.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Zentile/Framework/ZTProfilerManager.h"
#include "Renderers/RendererTestSupport.h"
#include "Renderers/TileBatchBuilder.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Renderers/ZTTileRenderer.h"
#include "Views/ViewTestSupport.h"
#include "Zentile/Views/ZTMouseEventArgs.h"
#include "Zentile/Views/ZTViewRendererProfilerEntry.h"
#include "platform/base/Exception.h"
#include "platform/graphics/Screen.h"

using namespace zentile;

namespace {

using namespace viewtest;

// Gives each test a framework whose client is left unconnected, so commands pile up in the
// client's queue. Tests read them there by type with queued() and by content with parametersOf(),
// and clear the queue just before the step they measure.
class ZTViewUnit : public ::testing::Test {
protected:
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        screenScale = ui::Screen::mainScreen()->scale();
        // At scale 1 points equal pixels, so expected sizes can be read straight off the frames.
        // The main screen is shared by the whole process, hence the saved value that TearDown puts
        // back; a test that needs another scale just sets it.
        ui::Screen::mainScreen()->setScale(1.0);
        framework = ZTFramework::create();
        client = framework->client();
    }
    void TearDown() override {
        // Work that a test left on the main loop runs here, while the framework and client members
        // still exist and before the scale changes back, instead of running in the middle of the
        // next test.
        drainMainLoop();
        ui::Screen::mainScreen()->setScale(screenScale);
    }

    // The name is set after creation, as a caller would do it. Tests that count commands clear the
    // queue after this call, so that whatever naming caused is left out of the count.
    std::shared_ptr<RecordingView> namedView(const std::string& name, ui::Rect frame = {0, 0, 320, 480}) {
        auto view = RecordingView::create(framework, frame);
        view->setViewName(name);
        return view;
    }

    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ZTWebClient> client;
    double screenScale = 1.0;
};

// One flat colour is enough, because these tests look at a picture's dimensions and its byte count
// and not at its pixels.
base::Data jpeg(int width, int height, tiletest::RGB colour = {200, 40, 40}) {
    return tiletest::solidJPEG(width, height, colour);
}

TEST_F(ZTViewUnit, IsMadeOnlyWithAFramework) {
    struct Case {
        std::function<void()> make;
        std::string reason;
    } cases[] = {
        {[] { ZTView::create(); }, "-[ZTView init] not supported. Use initWithFramework instead!"},
        {[] { ZTView::createWithFrame({0, 0, 10, 10}); },
         "-[ZTView initWithFrame:] not supported. Use initWithFramework instead!"},
    };
    // The factories sit in callables so that they throw inside the try block. ADD_FAILURE records
    // a missing exception without leaving the test, so the second case is checked even when the
    // first one fails.
    for (const auto& c : cases) {
        try {
            c.make();
            ADD_FAILURE() << "no exception for " << c.reason;
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), base::NSInternalInconsistencyException);
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    // A null framework that is passed explicitly is accepted; only the factories that take no
    // framework argument refuse.
    EXPECT_NO_THROW(ZTView::create(nullptr));
}

TEST_F(ZTViewUnit, ANewViewHasAStillContentLayerOfItsOwnSizeAndNoPicture) {
    auto view = ZTView::create(framework, {10, 20, 320, 480});
    auto content = view->contentLayer();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->superlayer(), view->layer());
    EXPECT_EQ(content->frame(), (ui::Rect{0, 0, 320, 480}));
    // As in Core Animation, a null stored for a key switches its implicit animation off, whereas a
    // missing entry would leave the default one running. The entry must therefore be found first
    // and then be null; the fatal assertion also guards the dereference below it.
    for (const char* key : {"onOrderIn", "onOrderOut", "sublayers", "contents", "bounds"}) {
        const base::Value* action = content->actions().find(key);
        ASSERT_NE(action, nullptr) << key;
        EXPECT_TRUE(action->isNull()) << key;
    }
    // The content layer lies in the view's own coordinates and starts at 0, 0, while contentFrame
    // keeps the view's place in its parent, 10, 20.
    EXPECT_EQ(view->contentFrame(), (ui::Rect{10, 20, 320, 480}));
    // -1 means that no picture has brought a quality yet; 0 is a value that a received part can
    // produce.
    EXPECT_EQ(view->encodingQuality(), -1);
    EXPECT_TRUE(view->inputTransmissionEnabled());
    EXPECT_TRUE(view->viewUsesPointScale());
    EXPECT_TRUE(view->isMultipleTouchEnabled());
    EXPECT_EQ(view->backgroundColor(), ui::Color::black());
    EXPECT_FALSE(view->mimeType());
    EXPECT_FALSE(view->isViewConnected());
    EXPECT_EQ(view->imageWidth(), 0u);
    // Without an active renderer the transforms hand the point back unchanged. Even the normalized
    // one does not multiply by the size of the view: 0.5, 0.5 stays 0.5, 0.5 and does not become
    // 160, 240.
    EXPECT_EQ(view->localToSource({5, 7}), (ui::Point{5, 7}));
    EXPECT_EQ(view->normalizedToLocal({0.5, 0.5}), (ui::Point{0.5, 0.5}));
    EXPECT_TRUE(client->queuedCommands().empty());  // nothing to say without a name
}

TEST_F(ZTViewUnit, AsksForPointsTimesTheContentScale) {
    struct Case {
        double screenScale;
        bool usesPointScale;
        ui::Rect frame;
        std::string width, height;
    } cases[] = {
        {2.0, true, {0, 0, 320, 480}, "640", "960"},
        {2.0, false, {0, 0, 320, 480}, "320", "480"},
        {1.5, true, {0, 0, 333, 333.9}, "499", "500"},  // truncated toward zero
        {1.0, true, {0, 0, 512, 512}, "512", "512"},
    };
    // The third case tells truncation from rounding: 333 x 1.5 = 499.5 gives 499, and 333.9 x 1.5
    // = 500.85 gives 500 where rounding would give 501.
    for (const auto& c : cases) {
        ui::Screen::mainScreen()->setScale(c.screenScale);
        auto view = namedView("V", c.frame);
        view->setViewUsesPointScale(c.usesPointScale);
        // Cleared only now, so that anything queued by naming the view or by changing the scale
        // flag is not taken for the one command that resize() must add.
        client->clearCommands();
        view->resize();
        auto resizes = queued(client, "ResizeView");
        ASSERT_EQ(resizes.size(), 1u) << c.screenScale;
        auto parameters = parametersOf(resizes[0]);
        EXPECT_EQ(parameters["Path"], "V");
        EXPECT_EQ(parameters["Width"], c.width) << c.screenScale << " " << c.usesPointScale;
        EXPECT_EQ(parameters["Height"], c.height) << c.screenScale << " " << c.usesPointScale;
        // The layer follows the same choice as the command: the screen's scale when points are
        // scaled, otherwise 1, whatever the screen has.
        EXPECT_EQ(view->contentLayer()->contentsScale(), c.usesPointScale ? c.screenScale : 1.0);
        client->clearCommands();
    }
}

TEST_F(ZTViewUnit, FollowsItsLayoutWithItsContentLayerAndAResize) {
    ui::Screen::mainScreen()->setScale(2.0);
    auto view = namedView("V", {0, 0, 320, 480});
    client->clearCommands();
    view->setFrame({5, 6, 100, 50});
    // Setting the frame is not expected to queue the command on the spot. The main loop has to run
    // for the layout first, so the test pumps until a resize appears and then reads the latest
    // one: 100 x 50 points at scale 2 are 200 x 100 pixels.
    ASSERT_TRUE(pumpUntil([&] { return !queued(client, "ResizeView").empty(); }));
    auto parameters = parametersOf(queued(client, "ResizeView").back());
    EXPECT_EQ(parameters["Width"], "200");
    EXPECT_EQ(parameters["Height"], "100");
    EXPECT_EQ(view->contentLayer()->frame(), (ui::Rect{0, 0, 100, 50}));
    EXPECT_EQ(view->contentFrame(), (ui::Rect{5, 6, 100, 50}));
    // The layer must jump to its new frame; a key here would mean that the change is being
    // animated.
    EXPECT_TRUE(view->contentLayer()->animationKeys().empty());
}

TEST_F(ZTViewUnit, SizeCommandsSkipOnlyAnEmptySizeAndCarryNothingWithoutAName) {
    auto named = namedView("V", {0, 0, 30, 40});
    client->clearCommands();
    named->queueResize(0, 0);
    EXPECT_TRUE(client->queuedCommands().empty());
    // Only 0 x 0 counts as empty. One zero side is still sent, with "0" as its text. The refresh
    // that follows carries the view's own 30 x 40 and not the size last queued by hand.
    named->queueResize(0, 5);
    named->refresh();
    named->claim();
    ASSERT_EQ(queuedTypes(client), (std::vector<std::string>{"ResizeView", "RefreshView", "ClaimView"}));
    auto commands = client->queuedCommands();
    EXPECT_EQ(parametersOf(commands[0]), (std::map<std::string, std::string>{{"Path", "V"}, {"Width", "0"}, {"Height", "5"}}));
    EXPECT_EQ(parametersOf(commands[1]), (std::map<std::string, std::string>{{"Path", "V"}, {"Width", "30"}, {"Height", "40"}}));
    EXPECT_EQ(parametersOf(commands[2]), (std::map<std::string, std::string>{{"Path", "V"}}));

    client->clearCommands();
    // A missing name does not hold the commands back: all three are queued, but without a path and
    // without the size, although the view has one.
    auto unnamed = ZTView::create(framework, {0, 0, 30, 40});
    unnamed->resize();
    unnamed->queueRefresh();
    unnamed->claim();
    ASSERT_EQ(queuedTypes(client), (std::vector<std::string>{"ResizeView", "RefreshView", "ClaimView"}));
    for (const auto& command : client->queuedCommands()) EXPECT_TRUE(parametersOf(command).empty()) << typeOf(command);
}

TEST_F(ZTViewUnit, SettingTheSameFrameworkOrScaleAgainChangesNothing) {
    // Both setters compare with the current value first; point scaling is already on in a new
    // view. Without that check the first call would detach the view and the second would ask for a
    // size it already has.
    auto view = namedView("V");
    client->clearCommands();
    view->setFramework(framework);
    view->setViewUsesPointScale(true);
    EXPECT_TRUE(client->queuedCommands().empty());
}

TEST_F(ZTViewUnit, LeavingTheWindowOrTheFrameworkDetaches) {
    auto window = ui::Window::create({0, 0, 320, 480});
    auto view = namedView("V");
    window->addSubview(view);
    client->clearCommands();

    // The view was not connected by this test, yet leaving the window still sends the disconnect
    // under its name. The count of one below has to hold across the second removal and both
    // additions, so none of them may detach again.
    view->removeFromSuperview();
    ASSERT_EQ(queued(client, "DisconnectView").size(), 1u);
    EXPECT_EQ(parametersOf(queued(client, "DisconnectView")[0])["Path"], "V");
    view->removeFromSuperview();  // detached already
    window->addSubview(view);
    window->addSubview(view);
    EXPECT_EQ(queued(client, "DisconnectView").size(), 1u);

    // To another framework: detached from the first one's client, attached to the second one's.
    auto other = ZTFramework::create();
    // The counter is shared with the callback by value, so the callback can outlive this scope
    // without a dangling reference. The extra window serves only as the observing object and is
    // held until the test ends.
    auto observed = std::make_shared<int>(0);
    auto observer = ui::Window::create(ui::Rect{});
    view->addObserver(observer, "framework", [observed](base::Object&, const std::string&) { ++*observed; });
    client->clearCommands();
    view->setFramework(other);
    EXPECT_EQ(*observed, 1);
    // This queue belongs to the first framework's client: the view must say goodbye there before
    // it turns to the new framework.
    EXPECT_EQ(queued(client, "DisconnectView").size(), 1u);
    EXPECT_EQ(view->framework(), other);

    // Going away detaches too (from the framework it has now).
    other->client()->clearCommands();
    // The window holds the view as a subview, so resetting the local pointer alone would not let
    // the view go. Both steps together must produce a single disconnect, in the second framework's
    // queue.
    view.reset();
    window.reset();
    EXPECT_EQ(queued(other->client(), "DisconnectView").size(), 1u);
}

TEST_F(ZTViewUnit, AttachesToANewFrameworkWhenTheOldOneHasGone) {
    auto first = ZTFramework::create();
    auto view = RecordingView::create(first, {0, 0, 320, 480});
    view->setViewName(std::string("V"));
    // Connecting first gives the view a connected state to lose. When the framework is replaced
    // later, that state must be cleared even though the old client can no longer be told.
    view->connectView(view->viewName());
    first.reset();

    view->setFramework(framework);
    EXPECT_FALSE(view->isViewConnected());
    client->clearCommands();
    view->setViewName(std::nullopt);  // detaches from the new client, so it was attached there
    ASSERT_EQ(queued(client, "DisconnectView").size(), 1u);
}

TEST_F(ZTViewUnit, RenamingDetachesUnderTheOldNameAndAnnouncesEveryTime) {
    auto view = namedView("A");
    auto names = Recorder::on(view->viewNameChanged());
    client->clearCommands();
    view->setViewName(std::string("B"));
    view->setViewName(std::string("B"));
    view->setViewName(std::nullopt);
    // Each disconnect carries the name held before the call: A when B is set, B when B is set
    // again, and B when the name is taken away. Setting an equal name is thus a full detach, which
    // callers can use to reconnect.
    auto disconnects = queued(client, "DisconnectView");
    ASSERT_EQ(disconnects.size(), 3u);
    EXPECT_EQ(parametersOf(disconnects[0])["Path"], "A");
    EXPECT_EQ(parametersOf(disconnects[1])["Path"], "B");
    EXPECT_EQ(parametersOf(disconnects[2])["Path"], "B");
    ASSERT_EQ(names->arguments.size(), 3u);
    // The event brings no value of its own, so a listener has to ask the view for its new name.
    EXPECT_TRUE(names->arguments[0].isNull());
}

TEST_F(ZTViewUnit, TheFirstPictureMakesItsRendererActiveInsideItsFirstUpdate) {
    auto view = namedView("V");
    auto updates = Recorder::on(view->viewUpdated());
    // The part goes in directly, as the client's routing would deliver it. No renderer exists for
    // the type yet, so this one call has to make it, draw the picture and switch to it.
    view->loadBytes(partOf("V", "image/jpeg", jpeg(640, 480), ZTMimePart::Parameters{{"EncodingQuality", "85"}}));

    ASSERT_EQ(view->updates.size(), 1u);
    EXPECT_EQ(view->updates[0].eventMimeType, "image/jpeg");
    EXPECT_EQ(view->updates[0].activeMimeType, "image/jpeg");  // switched before the hook ran
    EXPECT_EQ(view->updates[0].activeRenderer, view->updates[0].renderer);
    EXPECT_EQ(updates->arguments.size(), 1u);
    EXPECT_EQ(view->encodingQuality(), 85);
    EXPECT_EQ(view->mimeType(), "image/jpeg");

    auto renderer = std::dynamic_pointer_cast<ZTImageRenderer>(view->activeRenderer());
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->target(), view->contentLayer());
    EXPECT_EQ(renderer->imageLayer()->superlayer(), view->contentLayer());
    // The picture is fitted with the smaller of 320 / 640 = 0.5 and 480 / 480 = 1, which makes it
    // 320 x 240 points; the 240 points left over are split into 120 above and 120 below.
    EXPECT_EQ(renderer->imageLayer()->frame(), (ui::Rect{0, 120, 320, 240}));
    EXPECT_EQ(view->imageWidth(), 640u);
    EXPECT_EQ(view->imageHeight(), 480u);
    // Going to the source takes off the offset and then divides by the scale: 160 / 0.5 = 320 and
    // (240 - 120) / 0.5 = 240. Going back multiplies first and then adds 120, so the corner 640,
    // 480 lands on 320, 360.
    EXPECT_EQ(view->localToSource({160, 240}), (ui::Point{320, 240}));
    EXPECT_EQ(view->viewToImage({0, 120}), (ui::Point{0, 0}));
    EXPECT_EQ(view->imageToView({640, 480}), (ui::Point{320, 360}));
    EXPECT_EQ(view->localToNormalized({160, 240}), (ui::Point{0.5, 0.5}));

    // The same type again goes straight to the active renderer; a quality without digits reads as 0.
    view->loadBytes(partOf("V", "image/jpeg", jpeg(640, 480), ZTMimePart::Parameters{{"EncodingQuality", "high"}}));
    EXPECT_EQ(view->updates.size(), 2u);
    EXPECT_EQ(view->activeRenderer(), renderer);
    EXPECT_EQ(view->encodingQuality(), 0);
    view->loadBytes(partOf("V", "image/jpeg", jpeg(640, 480)));
    EXPECT_EQ(view->encodingQuality(), 0);  // no quality given: the last one stays
    view->loadBytes(partOf("V", "image/jpeg", jpeg(640, 480), ZTMimePart::Parameters{{"EncodingQuality", " 70;x"}}));
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 70;x" gives 70.
    EXPECT_EQ(view->encodingQuality(), 70);
}

TEST_F(ZTViewUnit, ARendererForANewTypeIsShownOnlyFromItsFirstUpdate) {
    auto view = namedView("V");
    view->loadBytes(partOf("V", "image/jpeg", jpeg(640, 480)));
    auto jpegRenderer = std::dynamic_pointer_cast<ZTImageRenderer>(view->activeRenderer());
    ASSERT_TRUE(jpegRenderer);

    // A PNG renderer is made, but a part that draws nothing leaves the JPEG picture in place.
    view->loadBytes(partOf("V", "image/png", base::Data(std::string("not a png"))));
    auto pngRenderer = std::dynamic_pointer_cast<ZTImageRenderer>(view->rendererForMimeType("image/png"));
    ASSERT_TRUE(pngRenderer);
    EXPECT_NE(pngRenderer, jpegRenderer);
    // Making a renderer and showing it are separate steps. The PNG renderer can already be found
    // by its type, but as it has raised no update, the active renderer, the MIME type and the
    // visible layer all still belong to the JPEG.
    EXPECT_EQ(view->activeRenderer(), jpegRenderer);
    EXPECT_EQ(view->mimeType(), "image/jpeg");
    EXPECT_EQ(jpegRenderer->imageLayer()->superlayer(), view->contentLayer());
    EXPECT_EQ(view->updates.size(), 1u);

    view->loadBytes(partOf("V", "image/png", renderertest::solidPNG(100, 100, 0, 0, 255)));
    ASSERT_EQ(view->updates.size(), 2u);
    EXPECT_EQ(view->updates[1].activeMimeType, "image/png");
    EXPECT_EQ(view->activeRenderer(), pngRenderer);
    EXPECT_FALSE(jpegRenderer->imageLayer()->superlayer());  // deactivated
    EXPECT_EQ(pngRenderer->imageLayer()->superlayer(), view->contentLayer());
    EXPECT_EQ(view->imageWidth(), 100u);
    // A 100 x 100 picture is scaled by 3.2 to 320 x 320 and sits 80 points down, so the centre
    // maps to 160 / 3.2 = 50 and (240 - 80) / 3.2 = 50. As 3.2 has no exact binary form, the
    // comparison allows a small error.
    EXPECT_NEAR(view->localToSource({160, 240}).x, 50, 1e-9);
    EXPECT_NEAR(view->localToSource({160, 240}).y, 50, 1e-9);

    // Back to JPEG: the renderer kept for the type comes back, again only at its update.
    view->loadBytes(partOf("V", "image/jpeg", jpeg(64, 48)));
    ASSERT_EQ(view->updates.size(), 3u);
    EXPECT_EQ(view->activeRenderer(), jpegRenderer);
    EXPECT_EQ(view->updates[2].activeMimeType, "image/jpeg");
    EXPECT_FALSE(pngRenderer->imageLayer()->superlayer());

    // Only the active renderer's transforms reach the view's own event.
    auto transforms = Recorder::on(view->transformsChanged());
    // The PNG renderer is still kept for its type and can still report a change. The view must not
    // pass that on, or listeners would recompute positions for a picture that is not on screen.
    pngRenderer->onResize();
    EXPECT_TRUE(transforms->arguments.empty());
    jpegRenderer->onResize();
    EXPECT_EQ(transforms->arguments.size(), 1u);
}

TEST_F(ZTViewUnit, TilesGetTheTileRendererFromTheFrameworksTable) {
    auto view = namedView("V", {0, 0, 500, 500});
    // The batch describes 1000 x 500 pixels in tiles of 250 but holds only the first tile and the
    // last one, which is enough for an update. Fitted at 0.5 the picture is 500 x 250 points, with
    // (500 - 250) / 2 = 125 points above it.
    view->loadBytes(partOf("V", "image/x-tile", tiletest::solidTileBatch(1000, 500, 250, {{{0, 0}, {10, 200, 10}}, {{750, 250}, {10, 200, 10}}})));
    auto tiles = std::dynamic_pointer_cast<ZTTileRenderer>(view->activeRenderer());
    ASSERT_TRUE(tiles);
    EXPECT_EQ(view->mimeType(), "image/x-tile");
    EXPECT_EQ(tiles->contentLayer()->superlayer(), view->contentLayer());
    EXPECT_EQ(tiles->contentLayer()->frame(), (ui::Rect{0, 125, 500, 250}));
    EXPECT_EQ(view->localToSource({250, 250}), (ui::Point{500, 250}));
}

TEST_F(ZTViewUnit, APartWithoutARendererIsDroppedButCounted) {
    auto view = namedView("V");
    // The rate profiler exists only while the view is connected, so the view has to connect before
    // the parts arrive or there would be nothing to count them.
    view->connectView(view->viewName());
    ASSERT_TRUE(view->mbps());
    view->loadBytes(partOf("V", "text/plain", base::Data(std::string(1 << 20, 'x'))));
    auto untyped = partOf("V", "image/jpeg", jpeg(8, 8));
    untyped->setContentType(std::nullopt);
    view->loadBytes(untyped);
    // An empty content type is handled like a missing one: no renderer is chosen from the bytes,
    // even though they are a good JPEG.
    view->loadBytes(partOf("V", "", jpeg(8, 8)));
    // The unit is 2^20 bits: 1 << 20 bytes of text make exactly 8.0, and each small JPEG adds its
    // length times 8 / 2^20. The sum relies on the encoder giving the same length for the same
    // picture each time.
    EXPECT_DOUBLE_EQ(view->mbps()->gathered(), 8.0 + 2 * jpeg(8, 8).length() * 8.0 / (1 << 20));
    EXPECT_FALSE(view->activeRenderer());
    EXPECT_FALSE(view->rendererForMimeType("text/plain"));
    EXPECT_TRUE(view->updates.empty());
    EXPECT_FALSE(view->mimeType());
}

TEST_F(ZTViewUnit, ConnectingRegistersTheProfilersAndDisconnectingDropsThem) {
    // The blank matters: the profiler path uses the name encoded as an XML element name, while the
    // command below must carry it as it is.
    const std::string name = "View 1";
    const std::string root = "/View-" + ZTXmlElement::encodeZTXmlElementName(name);
    const std::vector<std::string> paths = {"/Mbps", "/FPS", "/EncodingType", "/Interaction", "/ClientSize/Width",
                                            "/ClientSize/Height", "/ServiceSize/Width", "/ServiceSize/Height"};
    auto view = namedView(name, {0, 0, 320, 480});
    auto connected = Recorder::on(view->isViewConnectedChanged());
    auto profiler = framework->profiler();
    client->clearCommands();

    view->connectView(view->viewName());
    EXPECT_EQ(queuedTypes(client), (std::vector<std::string>{"ConnectView", "ResizeView"}));
    EXPECT_EQ(parametersOf(queued(client, "ConnectView")[0]), (std::map<std::string, std::string>{{"Path", name}}));
    // The view counts as connected as soon as the command is queued; it does not wait for the
    // server's answer, which does not come in this test.
    EXPECT_TRUE(view->isViewConnected());
    ASSERT_EQ(connected->arguments.size(), 1u);
    EXPECT_EQ(connected->arguments[0], base::Value(true));
    for (const auto& path : paths) EXPECT_TRUE(profiler->profilerAtPath(root + path)) << path;
    // The renderer's entry appears with the first active renderer, so connecting alone does not
    // create it.
    EXPECT_FALSE(profiler->profilerAtPath(root + "/Renderer"));

    view->loadBytes(partOf(name, "image/jpeg", jpeg(64, 32), ZTMimePart::Parameters{{"EncodingQuality", "50"}}));
    // The client figures are the size of the view, in pixels at scale 1, and the service figures
    // are the size of the picture that arrived, so the two pairs differ whenever the picture is
    // fitted.
    EXPECT_EQ(view->clientSizeWidth()->value(), base::Value(320.0));
    EXPECT_EQ(view->clientSizeHeight()->value(), base::Value(480.0));
    EXPECT_EQ(view->serviceSizeWidth()->value(), base::Value(64.0));
    EXPECT_EQ(view->serviceSizeHeight()->value(), base::Value(32.0));
    EXPECT_EQ(view->encodingType()->value(), base::Value("image/jpeg"));
    EXPECT_EQ(view->fps()->tickValuesCount(), 1u);
    // The entry names the active renderer itself (every image renderer describes its figures alike).
    auto registered = [&] {
        // Yields null both when nothing is registered at the path and when the entry is of another
        // type, so the comparisons below fail instead of crashing.
        auto entry = std::dynamic_pointer_cast<ZTViewRendererProfilerEntry>(profiler->profilerAtPath(root + "/Renderer"));
        return entry ? entry->renderer() : nullptr;
    };
    auto jpegRenderer = view->activeRenderer();
    ASSERT_TRUE(jpegRenderer);
    EXPECT_EQ(registered(), jpegRenderer);
    view->loadBytes(partOf(name, "image/png", renderertest::solidPNG(8, 8, 0, 0, 255)));
    // If the PNG had not brought its own renderer, the next check would pass without showing that
    // the entry was replaced.
    ASSERT_NE(view->activeRenderer(), jpegRenderer);
    EXPECT_EQ(registered(), view->activeRenderer());
    view->loadBytes(partOf(name, "image/jpeg", jpeg(64, 32)));
    EXPECT_EQ(registered(), jpegRenderer);

    view->connectView(view->viewName());  // again: the profilers are replaced, the announcement is not repeated
    EXPECT_EQ(connected->arguments.size(), 1u);

    view->disconnectView(view->viewName());
    EXPECT_EQ(queuedTypes(client).back(), "DisconnectView");
    EXPECT_FALSE(view->isViewConnected());
    EXPECT_EQ(connected->arguments.back(), base::Value(false));
    for (const auto& path : paths) EXPECT_FALSE(profiler->profilerAtPath(root + path)) << path;
    EXPECT_FALSE(view->mbps());
    EXPECT_TRUE(profiler->profilerAtPath(root + "/Renderer"));  // follows the active renderer, not the connection

    // An empty name and a missing one are both refused, so neither may bring the connection back.
    view->connectView(std::string());
    view->connectView(std::nullopt);
    EXPECT_FALSE(view->isViewConnected());
}

TEST_F(ZTViewUnit, MouseEventsTravelInImagePixels) {
    auto view = namedView("V");
    view->loadBytes(partOf("V", "image/jpeg", jpeg(640, 480)));  // fitted at scale 0.5, 120 points down
    auto announced = Recorder::on(view->mouseEventQueued());

    struct Case {
        // Sending needs both the connection and the transmission flag. The announcement needs the
        // connection alone, so tools can follow the mouse locally while the server is told
        // nothing.
        bool connected, transmitting;
        bool sent, announcedToTools;
    } cases[] = {
        {true, true, true, true},
        {true, false, false, true},
        {false, true, false, false},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        if (c.connected)
            view->connectView(view->viewName());
        else
            view->disconnectView(view->viewName());
        view->setInputTransmissionEnabled(c.transmitting);
        // Connecting and disconnecting queue commands of their own, so the queue and the recorder
        // are emptied only after the state for this case is set.
        client->clearCommands();
        announced->arguments.clear();

        auto event = ZTMouseEventArgs::createWithViewName(view->viewName());
        event->setEventType(ZTMouseEventTypeDown);
        event->setX(160);
        event->setY(240);
        event->setButtons(1);
        view->queueMouseEvent(event);
        // The caller's own record is rewritten, which is why the loop makes a new one for each
        // case. The x value shows the conversion, 160 / 0.5 = 320; y gives (240 - 120) / 0.5 = 240
        // and so only looks untouched. The renderer outlives the connection, so this also holds
        // while disconnected.
        EXPECT_EQ(event->x(), 320);  // converted in every case
        EXPECT_EQ(event->y(), 240);
        auto inputs = queued(client, "InputEvent");
        ASSERT_EQ(inputs.size(), c.sent ? 1u : 0u) << c.connected << c.transmitting;
        if (c.sent) {
            auto parameters = parametersOf(inputs[0]);
            EXPECT_EQ(parameters["EventType"], "MouseDown");
            EXPECT_EQ(parameters["Path"], "V");
            EXPECT_EQ(parameters["X"], "320");
            EXPECT_EQ(parameters["Y"], "240");
            EXPECT_EQ(parameters["Buttons"], "1");
        }
        ASSERT_EQ(announced->arguments.size(), c.announcedToTools ? 1u : 0u) << c.connected << c.transmitting;
        if (c.announcedToTools) {
            // Listeners receive the very record that was queued, not a copy, and therefore see its
            // coordinates in image pixels.
            EXPECT_EQ(announced->arguments[0].objectAs<ZTMouseEventArgs>(), event);
        }
    }

    // The shortcuts build the record from a name and the view's own name.
    view->connectView(view->viewName());
    view->setInputTransmissionEnabled(true);
    client->clearCommands();
    // The arguments are buttons, modifiers, x and y. The point 0, 120 is the picture's upper left
    // corner and becomes 0, 0; the point 320, 360 in the next call is the lower right one and
    // becomes 640, 480.
    view->queueMouseMove(2, 4, 0, 120);
    view->queueMouseEnter(320, 360);
    auto inputs = queued(client, "InputEvent");
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(parametersOf(inputs[0]), (std::map<std::string, std::string>{{"EventType", "MouseMove"},
                                                                            {"Path", "V"},
                                                                            {"X", "0"},
                                                                            {"Y", "0"},
                                                                            {"Buttons", "2"},
                                                                            {"Changed", "2"},
                                                                            {"Modifiers", "4"},
                                                                            {"Delta", "0"}}));
    EXPECT_EQ(parametersOf(inputs[1])["EventType"], "MouseEnter");
    EXPECT_EQ(parametersOf(inputs[1])["X"], "640");
    EXPECT_EQ(parametersOf(inputs[1])["Y"], "480");
}

TEST_F(ZTViewUnit, AnEventOfNoKnownTypeGoesNowhere) {
    auto view = namedView("V");
    // With the view connected and transmission on by default, the type is the only thing left that
    // can stop these events.
    view->connectView(view->viewName());
    auto announced = Recorder::on(view->mouseEventQueued());
    client->clearCommands();

    view->queueMouseEvent("MouseWiggle", 10, 10, 1, 0);
    view->queueMouseEvent("mousedown", 10, 10, 1, 0);
    // This name is in the table, but it stands for type 0, which is no event; it is dropped like
    // the unknown ones.
    view->queueMouseEvent("MouseNone", 10, 10, 1, 0);
    auto outOfRange = ZTMouseEventArgs::createWithViewName(std::string("V"));
    // 42 has no name, so the record has no parameters to send. The view must drop it quietly and
    // not throw at the caller.
    outOfRange->setEventType(42);
    EXPECT_NO_THROW(view->queueMouseEvent(outOfRange));
    EXPECT_TRUE(queued(client, "InputEvent").empty());
    EXPECT_TRUE(announced->arguments.empty());

    view->queueMouseEvent("MouseWheel", 10, 10, 0, 0);  // a known name still goes
    EXPECT_EQ(queued(client, "InputEvent").size(), 1u);
    EXPECT_EQ(announced->arguments.size(), 1u);
}

TEST_F(ZTViewUnit, ConnectViewCarriesAConfigurationOnlyWhenTheDelegateGivesOne) {
    auto view = namedView("V");
    client->clearCommands();
    view->connectView(view->viewName());
    EXPECT_FALSE(queued(client, "ConnectView")[0]->childForName("EncoderConfiguration"));

    auto delegate = PreferringDelegate::create(configurationOf("image/png", 70));
    view->setDelegate(delegate);
    client->clearCommands();
    view->connectView(view->viewName());
    auto configuration = queued(client, "ConnectView")[0]->childForName("EncoderConfiguration");
    ASSERT_TRUE(configuration);
    // The configuration is read back from the XML in the command, so this compares content after a
    // round trip and not object identity.
    EXPECT_TRUE(ZTEncoderConfiguration::fromXML(configuration)->isEqual(delegate->configuration.get()));

    // Updating needs a connected client; this one is not.
    client->clearCommands();
    // The view is connected here while the client is not. ConnectView is queued all the same, but
    // this call checks the client first and leaves the queue empty.
    view->updateEncoderConfiguration();
    EXPECT_TRUE(client->queuedCommands().empty());
}

// The server's answer to the last queued "ConnectView", handed to the client as its routing would.
void answerConnectView(const std::shared_ptr<ZTWebClient>& client, const std::string& configuration) {
    // Reads the request from the queue, so a test must not clear the commands between connecting
    // and answering. The response-id copied from it is what leads the client to the waiting
    // completion. A failed assertion here ends only this helper, not the test that called it.
    auto connects = queued(client, "ConnectView");
    ASSERT_FALSE(connects.empty());
    auto responseId = connects.back()->getChildText("response-id");
    ASSERT_TRUE(responseId);
    std::string body = "<CommandResponse><response-id>" + *responseId + "</response-id>" + configuration +
                       "</CommandResponse>";
    client->commandResponseHandler(partOf("CommandResponses", "text/xml", base::Data(body)));
}

// The same format is used for both qualities. The quality comes in as a whole element, so that a
// test can pass one without text while QualityIsSet still says true.
std::string configurationText(const std::string& mimeType, const std::string& qualityElement) {
    std::string format = "<MimeType>" + mimeType + "</MimeType><QualityIsSet>true</QualityIsSet>" + qualityElement +
                         "<Parameters/>";
    return "<EncoderConfiguration><InteractiveFormat>" + format + "</InteractiveFormat><FullQualityFormat>" + format +
           "</FullQualityFormat></EncoderConfiguration>";
}

TEST_F(ZTViewUnit, TakesTheFirstReadableConfigurationTheServerAnswersWith) {
    auto view = namedView("V");

    // A quality without text does not read: contained in the answer's completion, nothing is kept.
    client->clearCommands();
    view->connectView(view->viewName());
    EXPECT_NO_THROW(answerConnectView(client, configurationText("image/jpeg", "<Quality/>")));
    EXPECT_FALSE(view->encoderConfiguration());
    // The completion must be gone even though reading the configuration failed inside it,
    // otherwise it would wait for an answer that has already come.
    EXPECT_EQ(client->pendingCompletionCount(), 0u);

    client->clearCommands();
    view->connectView(view->viewName());
    answerConnectView(client, configurationText("image/jpeg", "<Quality>50</Quality>"));
    ASSERT_TRUE(view->encoderConfiguration());
    EXPECT_TRUE(view->encoderConfiguration()->isEqual(configurationOf("image/jpeg", 50).get()));
    auto held = view->encoderConfiguration();

    // Later answers, readable or not, leave the held configuration alone.
    for (const char* later : {"<Quality>90</Quality>", "<Quality/>"}) {
        client->clearCommands();
        view->connectView(view->viewName());
        EXPECT_NO_THROW(answerConnectView(client, configurationText("image/png", later)));
        // Compares pointers: the view must keep the same object, so an equal one built from the
        // later answer would fail too.
        EXPECT_EQ(view->encoderConfiguration(), held);
    }

    // An answer without a configuration sets nothing either.
    auto fresh = namedView("W");
    client->clearCommands();
    fresh->connectView(fresh->viewName());
    answerConnectView(client, "");
    EXPECT_FALSE(fresh->encoderConfiguration());
}

TEST_F(ZTViewUnit, APendingAnswerKeepsTheViewAlive) {
    auto view = namedView("V");
    std::weak_ptr<ZTView> weak = view;
    client->clearCommands();
    view->connectView(view->viewName());
    // This drops the test's own reference. The completion waiting for the ConnectView answer still
    // holds the view, and it lets go once it has run, so the view lives exactly until the answer
    // is handled.
    view.reset();
    ASSERT_FALSE(weak.expired());
    answerConnectView(client, configurationText("image/jpeg", "<Quality>50</Quality>"));
    EXPECT_TRUE(weak.expired());
}

TEST_F(ZTViewUnit, AConnectionChangeReportedOffTheMainThreadIsHandledOnIt) {
    auto view = namedView("V");
    view->connectView(view->viewName());
    auto connected = Recorder::on(view->isViewConnectedChanged());

    // The argument is an empty value and says nothing about the state; the client here has not
    // been connected, so handling the report must disconnect the view.
    std::thread reporter([&] { view->onClientIsConnectedChanged(base::Value()); });
    // Joining first makes sure that the report was made before the next check, which then shows
    // that the work was passed to the main loop and not done on the reporting thread.
    reporter.join();
    EXPECT_TRUE(view->isViewConnected());  // not yet: the main loop has not run
    ASSERT_TRUE(pumpUntil([&] { return !view->isViewConnected(); }));
    ASSERT_EQ(connected->arguments.size(), 1u);
    EXPECT_TRUE(connected->onMainThread[0]);
    EXPECT_FALSE(view->mbps());

    // A view that goes before the main loop runs is simply not followed.
    view->connectView(view->viewName());
    std::thread late([&] { view->onClientIsConnectedChanged(base::Value()); });
    late.join();
    view.reset();
    drainMainLoop();
}

}  // namespace
