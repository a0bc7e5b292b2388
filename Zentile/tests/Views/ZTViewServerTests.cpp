// A view in a headless window against the reference server: it connects, asks for its size in pixels, shows the
// server's JPEG, PNG and tile pictures fitted and centred, switches renderer at the first picture of a new type,
// and sends input that the server answers with new pictures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Zentile/Framework/ZTFramework.h"
#include "Renderers/RendererTestSupport.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Renderers/ZTTileRenderer.h"
#include "Zentile/Transport/ZTBasicAuthorizationInfo.h"
#include "Views/ViewTestSupport.h"
#include "Zentile/Views/ZTMouseEventArgs.h"
#include "support/ReferenceServer.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Screen.h"

using namespace zentile;

namespace {

using namespace viewtest;
using renderertest::blue;
using renderertest::green;
using renderertest::red;

constexpr double kScale = 2.0;
const std::string kViewName = "Axial";

std::optional<std::string> attribute(const ZTXmlElement::Ref& element, const std::string& name) {
    auto found = element ? element->attributeForName(name) : nullptr;
    return found ? found->stringValue() : std::nullopt;
}

ZTXmlElement::Ref childWithName(const ZTXmlElement::Ref& parent, const std::string& element, const std::string& name) {
    if (!parent) return nullptr;
    for (const auto& child : parent->elementsForName(element))
        if (attribute(child, "name") == name) return child;
    return nullptr;
}

class ZTViewAgainstServer : public zentile::test::ReferenceServerTest {
protected:
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        ReferenceServerTest::SetUp();
        screenScale = ui::Screen::mainScreen()->scale();
        ui::Screen::mainScreen()->setScale(kScale);
        framework = ZTFramework::create();
        client = framework->client();
        client->setAuthorizationInfo(ZTBasicAuthorizationInfo::create(server->user(), server->password()));
        base::Dictionary parameters;
        parameters.set("AcceptLanguage", "en-US");
        client->connect(server->applicationURL(), parameters);
        ASSERT_TRUE(pumpUntil([this] { return framework->isStateInitialized(); })) << "state " << client->sessionState();
        window = ui::Window::create({0, 0, 400, 300});
        window->setHidden(false);  // windows start hidden, and a hidden tree renders nothing
    }

    void TearDown() override {
        if (view) view->removeFromSuperview();
        view.reset();
        if (client && client->isConnected()) client->disconnectSynchronous();
        if (client) pumpUntil([this] { return !client->isConnected() && !client->disconnectionInProgress(); });
        drainMainLoop();
        window.reset();
        client.reset();
        framework.reset();
        ReferenceServerTest::TearDown();
        ui::Screen::mainScreen()->setScale(screenScale);
    }

    // A view of 250 x 190 points in the window, named once it is there. At scale 2 it asks for 500 x 380 pixels,
    // no whole number of 128-pixel tiles: tile pictures end in partial tiles at the right and at the bottom.
    void showView() {
        view = RecordingView::create(framework, {0, 0, 250, 190});
        window->addSubview(view);
        view->setViewName(kViewName);
    }

    bool waitForUpdates(std::size_t count) {
        return pumpUntil([&] { return view->updates.size() >= count; });
    }

    // Waits for a picture of that MIME type and pixel size to be the view's latest one.
    bool waitForPicture(const std::string& mimeType, double width, double height) {
        return pumpUntil([&] {
            auto renderer = view->activeRenderer();
            return !view->updates.empty() && view->updates.back().eventMimeType == mimeType && renderer &&
                   renderer->sourceSize() == ZTRectangle(0, 0, width, height);
        });
    }

    ZTXmlElement::Ref sessions() const {
        auto answer = server->control("GET", "/_control/sessions");
        return answer.status == 200 ? ZTXmlElement::elementWithXMLString(answer.body) : nullptr;
    }
    ZTXmlElement::Ref session() const {
        auto all = sessions();
        auto list = all ? all->elementsForName("session") : ZTXmlElement::List{};
        return list.empty() ? nullptr : list.back();
    }
    // The server's state of the view (slice, window, zoom).
    ZTXmlElement::Ref serverView() const { return childWithName(session(), "view", kViewName); }
    // This connection's subscription to the view (size, formats).
    ZTXmlElement::Ref subscription() const {
        auto s = session();
        auto connections = s ? s->elementsForName("connection") : ZTXmlElement::List{};
        return connections.empty() ? nullptr : childWithName(connections.front(), "view", kViewName);
    }
    // Every recorded command of that type, in order.
    std::vector<ZTXmlElement::Ref> recorded(const std::string& type) const { return recordedCommands(*server, type); }

    // What the window shows, at the screen's scale.
    std::shared_ptr<ui::BitmapContext> snapshot() const {
        auto context = ui::BitmapContext::create(window->bounds().size, kScale);
        window->layer()->renderInContext(*context);
        return context;
    }

    // The picture shown at a view point agrees with the decoded picture at the source pixel it maps to.
    void expectShownAsDecoded(const std::shared_ptr<ui::Image>& decoded, ui::Point local, int tolerance) {
        auto shown = snapshot();
        ui::Point source = view->localToSource(local);
        std::uint32_t expected = decoded->pixelAt(static_cast<int>(source.x), static_cast<int>(source.y));
        std::uint32_t actual = shown->pixelAt(static_cast<int>(local.x * kScale), static_cast<int>(local.y * kScale));
        EXPECT_LE(std::abs(red(actual) - red(expected)), tolerance) << local.x << "," << local.y;
        EXPECT_LE(std::abs(green(actual) - green(expected)), tolerance) << local.x << "," << local.y;
        EXPECT_LE(std::abs(blue(actual) - blue(expected)), tolerance) << local.x << "," << local.y;
    }

    void expectLetterboxBlack(ui::Point local) {
        std::uint32_t pixel = snapshot()->pixelAt(static_cast<int>(local.x * kScale), static_cast<int>(local.y * kScale));
        EXPECT_EQ(pixel, 0xFF000000u) << local.x << "," << local.y;
    }

    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ZTWebClient> client;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<RecordingView> view;
    double screenScale = 1.0;
};

// A picture of 500 x 220 pixels in the view of 250 x 190 points is 250 x 110 points, 40 points down; tiles of
// it end in a column 116 pixels wide and a row 92 pixels high.
constexpr double kWideWidth = 500, kWideHeight = 220;
// Points of the view inside that picture; the last two lie in the bottom row of partial tiles.
const ui::Point kSamples[] = {{125, 95}, {80, 60}, {200, 140}, {30, 50}, {100, 125}, {120, 145}};

// A point inside the body of the phantom shows tissue, not air.
bool showsTissue(std::uint32_t pixel) { return red(pixel) > 30 && red(pixel) < 250; }

TEST_F(ZTViewAgainstServer, ConnectsAndShowsAJPEGFittedAndCentred) {
    showView();
    ASSERT_TRUE(waitForUpdates(1));
    EXPECT_TRUE(view->isViewConnected());
    auto connects = recorded("ConnectView");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0]->getChildText("Path"), kViewName);
    // Asked for in pixels: points times the scale.
    EXPECT_EQ(attribute(subscription(), "width"), "500");
    EXPECT_EQ(attribute(subscription(), "height"), "380");

    auto renderer = std::dynamic_pointer_cast<ZTImageRenderer>(view->activeRenderer());
    ASSERT_TRUE(renderer);
    EXPECT_EQ(view->mimeType(), "image/jpeg");
    EXPECT_EQ(view->updates[0].activeMimeType, "image/jpeg");
    EXPECT_EQ(view->updates[0].renderer, renderer);
    EXPECT_EQ(view->encodingQuality(), 90);  // the server's full-quality default
    EXPECT_EQ(renderer->sourceSize(), ZTRectangle(0, 0, 500, 380));
    EXPECT_EQ(renderer->imageLayer()->frame(), (ui::Rect{0, 0, 250, 190}));
    ASSERT_TRUE(pumpUntil([&] { return view->encoderConfiguration() != nullptr; }));
    EXPECT_EQ(view->encoderConfiguration()->fullQuality()->mimeType(), "image/jpeg");

    // A picture of another shape is fitted with its aspect ratio and centred.
    view->queueResize(kWideWidth, kWideHeight);
    ASSERT_TRUE(waitForPicture("image/jpeg", kWideWidth, kWideHeight));
    EXPECT_EQ(renderer->imageLayer()->frame(), (ui::Rect{0, 40, 250, 110}));
    auto decoded = renderer->imageLayer()->image();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 500);
    EXPECT_TRUE(showsTissue(decoded->pixelAt(250, 110))) << std::hex << decoded->pixelAt(250, 110);
    for (ui::Point p : kSamples) expectShownAsDecoded(decoded, p, 2);
    expectLetterboxBlack({125, 10});
    expectLetterboxBlack({125, 180});
}

TEST_F(ZTViewAgainstServer, SwitchesRendererAtTheFirstPictureOfANewType) {
    showView();
    ASSERT_TRUE(waitForUpdates(1));
    auto jpegRenderer = std::dynamic_pointer_cast<ZTImageRenderer>(view->activeRenderer());
    ASSERT_TRUE(jpegRenderer);
    view->queueResize(kWideWidth, kWideHeight);
    ASSERT_TRUE(waitForPicture("image/jpeg", kWideWidth, kWideHeight));

    auto delegate = PreferringDelegate::create(configurationOf("image/png", 100));
    view->setDelegate(delegate);
    view->updateEncoderConfiguration();
    ASSERT_TRUE(waitForPicture("image/png", kWideWidth, kWideHeight));
    auto pngRenderer = std::dynamic_pointer_cast<ZTImageRenderer>(view->activeRenderer());
    ASSERT_TRUE(pngRenderer);
    EXPECT_NE(pngRenderer, jpegRenderer);
    EXPECT_EQ(view->mimeType(), "image/png");
    EXPECT_FALSE(jpegRenderer->imageLayer()->superlayer());
    EXPECT_EQ(pngRenderer->imageLayer()->frame(), (ui::Rect{0, 40, 250, 110}));
    auto png = pngRenderer->imageLayer()->image();
    ASSERT_TRUE(png);
    // The bottom row of partial tiles shows tissue at (100, 125), so a row left undrawn would be seen there.
    EXPECT_TRUE(showsTissue(png->pixelAt(200, 170))) << std::hex << png->pixelAt(200, 170);
    for (ui::Point p : kSamples) expectShownAsDecoded(png, p, 1);
    expectLetterboxBlack({125, 10});
    EXPECT_EQ(attribute(subscription(), "fullQuality"), "image/png");

    delegate->configuration = configurationOf("image/x-tile", 95);
    view->updateEncoderConfiguration();
    ASSERT_TRUE(waitForPicture("image/x-tile", kWideWidth, kWideHeight))
        << view->updates.back().eventMimeType.value_or("-") << " " << view->activeRenderer()->sourceSize().description()
        << " " << view->updates.size();
    auto tileRenderer = std::dynamic_pointer_cast<ZTTileRenderer>(view->activeRenderer());
    ASSERT_TRUE(tileRenderer);
    EXPECT_FALSE(pngRenderer->imageLayer()->superlayer());
    EXPECT_EQ(tileRenderer->contentLayer()->superlayer(), view->contentLayer());
    EXPECT_EQ(tileRenderer->contentLayer()->frame(), (ui::Rect{0, 40, 250, 110}));
    // Four columns and two rows over 500 x 220; the last column and row hold what is left of the picture.
    EXPECT_EQ(tileRenderer->tileLayerCount(), 8u);
    struct Edge {
        const char* key;
        ui::Rect frame;
        int width, height;
    } edges[] = {
        {"384_0", {192, 0, 58, 64}, 116, 128},
        {"256_128", {128, 64, 64, 46}, 128, 92},
        {"384_128", {192, 64, 58, 46}, 116, 92},
    };
    for (const auto& edge : edges) {
        auto layer = tileRenderer->tileLayerForKey(edge.key);
        ASSERT_TRUE(layer) << edge.key;
        EXPECT_EQ(layer->frame(), edge.frame) << edge.key;
        ASSERT_TRUE(layer->image()) << edge.key;
        EXPECT_EQ(layer->image()->width(), edge.width) << edge.key;
        EXPECT_EQ(layer->image()->height(), edge.height) << edge.key;
    }
    // The same slice through tiles looks like the lossless picture, placed where it was.
    for (ui::Point p : kSamples) expectShownAsDecoded(png, p, 24);
    expectLetterboxBlack({125, 10});
    expectLetterboxBlack({125, 180});

    // Every picture reached the hook with its own renderer already the active one.
    for (const auto& update : view->updates) {
        EXPECT_EQ(update.activeMimeType, update.eventMimeType);
        EXPECT_EQ(update.activeRenderer, update.renderer);
    }
}

// The view compares its delegate's preference with the configuration of the server's first answer at every
// check, and sends only a difference. A preference without one of its formats equals nothing, itself included,
// so it goes to the server at every check.
TEST_F(ZTViewAgainstServer, SendsAPreferredConfigurationOnlyWhenItDiffersFromTheServers) {
    showView();
    ASSERT_TRUE(waitForUpdates(1));
    ASSERT_TRUE(pumpUntil([&] { return view->encoderConfiguration() != nullptr; }));
    auto held = view->encoderConfiguration();
    auto delegate = PreferringDelegate::create(nullptr);
    view->setDelegate(delegate);

    struct Case {
        const char* name;
        std::shared_ptr<ZTEncoderConfiguration> preferred;
        std::size_t sentPerCheck;
    } cases[] = {
        {"the server's own", ZTEncoderConfiguration::configurationWithInteractiveQuality(held->interactiveQuality(),
                                                                                         held->fullQuality()), 0},
        {"no preference", nullptr, 0},
        {"only an interactive format",
         ZTEncoderConfiguration::configurationWithInteractiveQuality(held->interactiveQuality(), nullptr), 1},
        {"another full-quality format", configurationOf("image/png", 100), 1},
    };
    for (const auto& c : cases) {
        const auto before = recorded("UpdateEncoderConfiguration").size();
        const auto claims = recorded("ClaimView").size();
        delegate->configuration = c.preferred;
        for (int check = 0; check < 3; ++check) view->updateEncoderConfiguration();
        // Commands reach the server in order: once the claim after the checks is there, so is what they sent.
        view->claim();
        ASSERT_TRUE(pumpUntil([&] { return recorded("ClaimView").size() > claims; })) << c.name;
        EXPECT_EQ(recorded("UpdateEncoderConfiguration").size() - before, 3 * c.sentPerCheck) << c.name;
    }
    EXPECT_EQ(view->encoderConfiguration(), held);  // sending changes the view's copy of the server's in no case
}

TEST_F(ZTViewAgainstServer, InputInImagePixelsBringsNewPictures) {
    showView();
    ASSERT_TRUE(waitForUpdates(1));
    const auto slice = std::stoi(attribute(serverView(), "slice").value_or("-1"));
    const auto pictures = view->updates.size();

    auto wheel = ZTMouseEventArgs::createWithViewName(view->viewName());
    wheel->setEventType(ZTMouseEventTypeWheel);
    wheel->setX(128);
    wheel->setY(96);
    wheel->setDelta(120);
    view->queueMouseEvent(wheel);
    ASSERT_TRUE(pumpUntil([&] {
        return attribute(serverView(), "slice") == std::to_string(slice + 1) && view->updates.size() > pictures;
    }));

    // A drag with the first button: 50 points right is 100 picture pixels, which widen the window by 200. The
    // window widens with the move, so the button's release may still be on its way: wait for it too.
    const auto beforeDrag = view->updates.size();
    view->queueMouseDown(1, 0, 50, 50);
    view->queueMouseMove(1, 0, 100, 50);
    view->queueMouseUp(1, 0, 100, 50);
    std::vector<ZTXmlElement::Ref> events;
    ASSERT_TRUE(pumpUntil([&] {
        auto width = attribute(serverView(), "windowWidth");
        if (!width || std::atof(width->c_str()) != 600.0 || view->updates.size() <= beforeDrag) return false;
        events = recorded("InputEvent");
        return !events.empty() && events.back()->getChildText("EventType") == "MouseUp";
    })) << attribute(serverView(), "windowWidth").value_or("?") << ", " << events.size() << " input events";
    std::vector<std::optional<std::string>> types;
    for (const auto& event : events) types.push_back(event->getChildText("EventType"));
    EXPECT_EQ(types, (std::vector<std::optional<std::string>>{"MouseWheel", "MouseDown", "MouseMove", "MouseUp"}));
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1]->getChildText("X"), "100");
    EXPECT_EQ(events[1]->getChildText("Y"), "100");
    EXPECT_EQ(events[0]->getChildText("X"), "256");  // the wheel, at the centre
    EXPECT_EQ(events[3]->getChildText("X"), "200");
}

TEST_F(ZTViewAgainstServer, RenamingReconnectsAndLeavingTheWindowDisconnects) {
    showView();
    ASSERT_TRUE(waitForUpdates(1));
    auto names = Recorder::on(view->viewNameChanged());

    // Counted before the rename: the server's new picture may arrive with the answer that reconnects the view.
    const auto pictures = view->updates.size();
    view->setViewName(kViewName);
    ASSERT_TRUE(pumpUntil([&] { return recorded("ConnectView").size() == 2; }));
    EXPECT_EQ(recorded("DisconnectView").size(), 1u);
    EXPECT_EQ(names->arguments.size(), 1u);
    EXPECT_TRUE(view->isViewConnected());
    ASSERT_TRUE(pumpUntil([&] { return view->updates.size() > pictures; }));  // the server draws it again

    view->removeFromSuperview();
    EXPECT_FALSE(view->isViewConnected());
    ASSERT_TRUE(pumpUntil([&] { return recorded("DisconnectView").size() == 2 && !subscription(); }));

    // Back in the window it connects again; a lost connection disconnects it.
    window->addSubview(view);
    ASSERT_TRUE(pumpUntil([&] { return recorded("ConnectView").size() == 3 && subscription(); }));
    EXPECT_TRUE(view->isViewConnected());
    client->disconnectSynchronous();
    ASSERT_TRUE(pumpUntil([&] { return !view->isViewConnected(); }));
    EXPECT_FALSE(view->mbps());
}

}  // namespace
