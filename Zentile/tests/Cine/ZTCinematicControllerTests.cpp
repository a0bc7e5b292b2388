// The cine controller on its own: a framework whose client is not connected keeps every command it is given, the
// catalogue is written into the framework's state as the server's diff scripts would write it, frame parts are
// handed to the controller as the part routing would, and the display link is stepped by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Cine/CineTestSupport.h"
#include "Zentile/Cine/ZTCineView.h"
#include "Zentile/Cine/ZTFrame.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Renderers/RendererTestSupport.h"
#include "Renderers/TileBatchBuilder.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Views/ViewTestSupport.h"
#include "platform/ui/DisplayLink.h"
#include "platform/graphics/Image.h"

using namespace zentile;

namespace {

using namespace cinetest;
using namespace viewtest;
using renderertest::blue;
using renderertest::green;
using renderertest::red;

class ZTCinematicControllerUnit : public ::testing::Test {
protected:
    void SetUp() override {
        ZTLog::setAsynchronousDelivery(false);
        ui::DisplayLink::setSteppedByHand(true);
        framework = ZTFramework::create();
        client = framework->client();
        view = ZTCineView::create({0, 0, 32, 32});
        delegate = std::make_shared<RecordingCineDelegate>();
    }
    void TearDown() override {
        if (controller) controller->pause();
        controller.reset();
        drainMainLoop();
        EXPECT_EQ(ui::DisplayLink::activeLinkCount(), 0u);
        ui::DisplayLink::setSteppedByHand(false);
    }

    std::shared_ptr<ZTCinematicController> make(std::int64_t variant = 2) {
        controller = ZTCinematicController::createWithServerVersion(view, framework, variant);
        controller->setDelegate(delegate);
        return controller;
    }

    void publishCatalog(const std::vector<CatalogFrame>& frames, const std::optional<std::string>& maxFrames) {
        framework->state()->stateManager()->setTree(controller->cinematicPath(),
                                                    catalogElement(controller->cinematicPath(), frames, maxFrames));
        drainMainLoop();  // the handlers run in a later pass of the main loop
    }

    void deliver(const base::Data& payload) {
        controller->onMimePartReceived(partOf(controller->cinematicId(), "application/octet-stream", payload));
    }
    void deliverFrames(const std::vector<int>& indices, const std::function<base::Data(int)>& data) {
        std::vector<FrameRecord> records;
        for (int i : indices) records.push_back({frameId(i), data(i)});
        deliver(frameBatch(records));
    }

    // The frame ids of every frame request the client holds, one list per request, in order.
    std::vector<std::vector<std::string>> frameRequests(const std::string& type = "ImageListFrameRequest") {
        std::vector<std::vector<std::string>> out;
        for (const auto& command : queued(client, type)) {
            std::vector<std::string> ids;
            if (auto frames = command->childForName("Frames"))
                for (const auto& frame : frames->elementsForName("Frame")) ids.push_back(frame->getChildText("Id").value_or(""));
            out.push_back(ids);
        }
        return out;
    }

    static std::vector<std::string> ids(const std::vector<int>& indices) {
        std::vector<std::string> out;
        for (int i : indices) out.push_back(frameId(i));
        return out;
    }

    // The colour the view shows, as (r, g, b) of its picture's centre; (-1, -1, -1) without a picture.
    std::tuple<int, int, int> shownColour() const {
        const auto& image = view->cineImageLayer()->contents();
        if (!image) return {-1, -1, -1};
        const std::uint32_t p = image->pixelAt(image->width() / 2, image->height() / 2);
        return {red(p), green(p), blue(p)};
    }

    std::shared_ptr<ZTFramework> framework;
    std::shared_ptr<ZTWebClient> client;
    std::shared_ptr<ZTCineView> view;
    std::shared_ptr<RecordingCineDelegate> delegate;
    std::shared_ptr<ZTCinematicController> controller;
};

// Solid frames told apart by their colour: red for 0, green for 1, blue for 2, grey beyond.
tiletest::RGB colourOf(int index) {
    switch (index) {
        case 0: return {220, 20, 20};
        case 1: return {20, 220, 20};
        case 2: return {20, 20, 220};
        default: return {120, 120, 120};
    }
}
base::Data jpegFrame(int index) { return tiletest::solidJPEG(16, 16, colourOf(index)); }

void expectNear(std::tuple<int, int, int> actual, tiletest::RGB expected, const std::string& what) {
    EXPECT_NEAR(std::get<0>(actual), expected.r, 12) << what;
    EXPECT_NEAR(std::get<1>(actual), expected.g, 12) << what;
    EXPECT_NEAR(std::get<2>(actual), expected.b, 12) << what;
}

TEST_F(ZTCinematicControllerUnit, EachServerVariantHasItsIdentifierPathAndCommands) {
    struct Case {
        std::function<std::shared_ptr<ZTCinematicController>()> make;
        bool upperCase;
        std::string pathPrefix;
        std::string requestType;
        std::string idParameter;
    };
    const Case cases[] = {
        {[&] { return ZTCinematicController::create(view, framework); }, false, "/ImageLists/ImageList-",
         "ImageListFrameRequest", "ImageListId"},
        {[&] { return ZTCinematicController::createWithLegacyAppState(view, framework, true); }, true,
         "/Cinematics/Cine-", "CinematicFrameRequest", "CinematicId"},
        {[&] { return ZTCinematicController::createWithLegacyAppState(view, framework, false); }, false,
         "/ImageLists/ImageList-", "ImageListFrameRequest", "ImageListId"},
        {[&] { return ZTCinematicController::createWithServerVersion(view, framework, 1); }, true,
         "/ImageLists/ImageList-", "ImageListFrameRequest", "ImageListId"},
    };
    for (const auto& c : cases) {
        client->clearCommands();
        controller = c.make();
        const std::string id = controller->cinematicId();
        SCOPED_TRACE(id);
        ASSERT_EQ(id.size(), 36u);
        std::string expectedCase = id;
        for (char& ch : expectedCase) ch = static_cast<char>(c.upperCase ? std::toupper(ch) : std::tolower(ch));
        EXPECT_EQ(id, expectedCase);
        EXPECT_EQ(controller->cinematicPath(), c.pathPrefix + id);

        auto generate = queued(client, "GenerateCine");
        ASSERT_EQ(generate.size(), 1u);
        EXPECT_EQ(parametersOf(generate[0]), (std::map<std::string, std::string>{{"CinematicId", id}}));

        // It follows the catalogue at its own path, and asks in its own words.
        publishCatalog(framesWithIds(2), "2");
        EXPECT_EQ(controller->frameCount(), 2);
        EXPECT_EQ(controller->maxFrameCount(), 2);
        auto requests = queued(client, c.requestType);
        ASSERT_EQ(requests.size(), 1u);
        auto parameters = parametersOf(requests[0]);
        EXPECT_EQ(parameters[c.idParameter], id);
        EXPECT_EQ(parameters["DestinationPath"], id);
        EXPECT_EQ(parameters.size(), 3u);
        EXPECT_EQ(frameRequests(c.requestType), (std::vector<std::vector<std::string>>{ids({0, 1})}));

        controller.reset();
        auto destroy = queued(client, "DestroyCine");
        ASSERT_EQ(destroy.size(), 1u);
        EXPECT_EQ(parametersOf(destroy[0]), (std::map<std::string, std::string>{{"CinematicId", id}}));
    }
}

TEST_F(ZTCinematicControllerUnit, AsksForFramesNearestFirstInThePlayingDirection) {
    struct Case {
        std::int64_t playbackState;
        std::vector<int> expected;
    };
    const Case cases[] = {{ZTCinePlaybackStateReverse, {8, 7, 6, 5, 4}},
                          {ZTCinePlaybackStateForward, {8, 9, 0, 1, 2}},
                          {ZTCinePlaybackStatePaused, {8, 9, 0, 1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playbackState);
        client->clearCommands();
        make();
        controller->setFrameCount(10);
        controller->setCurrentFrameIndex(8);
        controller->setPlaybackState(c.playbackState);
        publishCatalog(framesWithIds(10), "10");
        EXPECT_EQ(frameRequests(), (std::vector<std::vector<std::string>>{ids(c.expected)}));
        controller->pause();
    }
}

TEST_F(ZTCinematicControllerUnit, EveryFramePartAsksForTheNextFramesUntilAllAreFetched) {
    make();
    publishCatalog(framesWithIds(7), "7");
    EXPECT_EQ(controller->state(), 1);
    deliverFrames({0, 1}, jpegFrame);
    // The rest of the catalogue, then (everything asked for, not all here) requests with nothing in them.
    deliverFrames({2}, jpegFrame);
    deliverFrames({3, 4, 5}, jpegFrame);
    EXPECT_EQ(frameRequests(), (std::vector<std::vector<std::string>>{ids({0, 1, 2, 3, 4}), ids({5, 6}), {}, {}}));
    EXPECT_EQ(controller->requestedFrameCount(), 7u);
    // Once as many frames are here as the server's limit, nothing more is sent.
    deliverFrames({6}, jpegFrame);
    EXPECT_EQ(controller->fetchedFrameCount(), 7u);
    EXPECT_EQ(frameRequests().size(), 4u);
}

TEST_F(ZTCinematicControllerUnit, WithoutMaxFramesNoFrameIsEverAskedFor) {
    make();
    publishCatalog(framesWithIds(4), std::nullopt);
    EXPECT_EQ(controller->maxFrameCount(), 0);
    deliver(frameBatch({}));
    EXPECT_TRUE(frameRequests().empty());
    // "MaxFrames" arriving later is followed too; the request goes with the next part.
    framework->state()->stateManager()->setValue(controller->cinematicPath() + "/MaxFrames", "4");
    drainMainLoop();
    EXPECT_EQ(controller->maxFrameCount(), 4);
    deliver(frameBatch({}));
    EXPECT_EQ(frameRequests(), (std::vector<std::vector<std::string>>{ids({0, 1, 2, 3})}));
}

// Positions whose catalogue element has no id are passed over: the walk ends after one lap of the catalogue
// instead of waiting forever for enough frames to ask for.
TEST_F(ZTCinematicControllerUnit, PositionsWithoutAnIdNeitherHangTheWalkNorGetAFrame) {
    make();
    auto frames = framesWithIds(6);
    for (int i : {1, 2, 4, 5}) frames[static_cast<std::size_t>(i)].id = std::nullopt;
    frames[2].id = "";  // an Id without text
    publishCatalog(frames, "6");
    EXPECT_EQ(frameRequests(), (std::vector<std::vector<std::string>>{ids({0, 3})}));
    EXPECT_EQ(controller->frameCount(), 6);
    EXPECT_FALSE(controller->frameAtIndex(1));
    deliverFrames({0}, jpegFrame);
    EXPECT_EQ(frameRequests().size(), 2u);
    EXPECT_TRUE(frameRequests().back().empty());

    // When the ids arrive with the next catalogue update, those positions get their frames and are asked for.
    auto complete = framesWithIds(7);
    publishCatalog(complete, "7");
    EXPECT_TRUE(controller->frameAtIndex(1));
    deliverFrames({3}, jpegFrame);
    EXPECT_EQ(frameRequests().back(), ids({1, 2, 4, 5, 6}));
}

TEST_F(ZTCinematicControllerUnit, ReadsEachCatalogueFieldWithItsDefault) {
    make();
    std::vector<CatalogFrame> frames = {
        {frameId(0), "image/png", "75", "0.04"},
        {frameId(1), std::nullopt, std::nullopt, std::nullopt},  // every field missing
        {frameId(2), "", "", ""},                                // every field without text
        {frameId(3), "image/jpeg", "not a number", "soon"},      // fields that do not convert
        {frameId(4), "image/jpeg", "9999999999", "1e400"},       // out of range
    };
    publishCatalog(frames, "5");
    struct Expected {
        std::string mimeType;
        std::int64_t quality;
        double deltaT;
    };
    const Expected expected[] = {{"image/png", 75, 0.04f},
                                 {"image/jpeg", 0, 0},
                                 {"image/jpeg", -1, 0},
                                 {"image/jpeg", -1, 0},
                                 {"image/jpeg", -1, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto frame = controller->frameAtIndex(i);
        ASSERT_TRUE(frame);  // a damaged field loses no frame, and the frames after it are still read
        EXPECT_EQ(frame->index(), i);
        EXPECT_EQ(frame->frameId(), frameId(i));
        EXPECT_EQ(frame->mimeType(), expected[i].mimeType);
        EXPECT_EQ(frame->encodingQuality(), expected[i].quality);
        EXPECT_DOUBLE_EQ(frame->deltaT(), expected[i].deltaT);
        EXPECT_FALSE(frame->frameData());
    }
    // A frame already known keeps what it was given, whatever its element holds later.
    frames[0].mimeType = "image/gif";
    frames.push_back({frameId(5), "image/jpeg", "80", "0.05"});
    publishCatalog(frames, "6");
    EXPECT_EQ(controller->frameAtIndex(0)->mimeType(), "image/png");
    EXPECT_EQ(controller->frameCount(), 6);
}

TEST_F(ZTCinematicControllerUnit, TellsTheDelegateOfTheCatalogueAndOfEachStoredFrame) {
    make();
    publishCatalog(framesWithIds(3), "3");
    // The "MaxFrames" handler runs first (it was registered first), then the catalogue's.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"maxFrameCountChanged", "frameCountChanged:3",
                                                         "maxFrameCountChanged", "stateChanged"}));
    delegate->calls.clear();
    deliverFrames({1, 2}, jpegFrame);
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"framesReceived:1", "validFramesChanged", "framesReceived:2",
                                                         "validFramesChanged"}));
    EXPECT_EQ(view->cineImageLayer()->contents(), nullptr);  // position 0 has not arrived

    delegate->calls.clear();
    deliverFrames({0}, jpegFrame);  // the frame at the position is shown as it arrives
    expectNear(shownColour(), colourOf(0), "frame 0");
    EXPECT_EQ(controller->frameAtIndex(0)->frameData()->length(), jpegFrame(0).length());
}

TEST_F(ZTCinematicControllerUnit, ShowsTheFrameAtThePositionAndWrapsAround) {
    make();
    publishCatalog(framesWithIds(3), "3");
    deliverFrames({0, 1, 2}, jpegFrame);
    controller->setFrameDeltaT(1.0 / 60);
    controller->playForward();
    const int expected[] = {1, 2, 0, 1};
    for (int shown : expected) {
        ui::DisplayLink::stepDisplay();
        EXPECT_EQ(controller->currentFrameIndex(), shown);
        expectNear(shownColour(), colourOf(shown), "forward " + std::to_string(shown));
    }
    controller->playReverse();
    for (int shown : {0, 2, 1}) {
        ui::DisplayLink::stepDisplay();
        EXPECT_EQ(controller->currentFrameIndex(), shown);
        expectNear(shownColour(), colourOf(shown), "reverse " + std::to_string(shown));
    }
}

// Pictures are decoded by what they are, so PNG frames show as well as JPEG ones, whatever the catalogue says.
TEST_F(ZTCinematicControllerUnit, ShowsPngFramesAsWellAsJpegOnes) {
    struct Case {
        std::string catalogueType;
        std::function<base::Data()> data;
        tiletest::RGB colour;
    };
    const Case cases[] = {
        {"image/png", [] { return renderertest::solidPNG(16, 16, 20, 220, 20); }, {20, 220, 20}},
        {"image/jpeg", [] { return renderertest::solidPNG(16, 16, 20, 20, 220); }, {20, 20, 220}},
        {"image/jpeg", [] { return jpegFrame(0); }, colourOf(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catalogueType);
        make();
        publishCatalog(framesWithIds(1, c.catalogueType), "1");
        deliverFrames({0}, [&](int) { return c.data(); });
        expectNear(shownColour(), c.colour, c.catalogueType);
    }
    // Bytes that are no picture clear what was shown.
    make();
    publishCatalog(framesWithIds(1), "1");
    deliverFrames({0}, [](int) { return base::Data(std::string_view("not a picture")); });
    EXPECT_EQ(view->cineImageLayer()->contents(), nullptr);
}

TEST_F(ZTCinematicControllerUnit, KeepsThePositionInRange) {
    make();
    publishCatalog(framesWithIds(10), "10");
    struct Case {
        std::function<void()> act;
        std::int64_t expected;
    };
    const Case cases[] = {
        {[&] { controller->setCurrentFrameIndex(0); }, 0},
        {[&] { controller->stepBack(); }, 9},
        {[&] { controller->stepForward(); }, 0},
        {[&] { controller->setCurrentFrameIndex(-21); }, 9},
        {[&] { controller->setCurrentFrameIndex(25); }, 5},
        {[&] { controller->rewind(); }, 0},
        {[&] { controller->ffwd(); }, 9},
        {[&] { controller->setCurrentFrameIndex(INT64_MIN + 1); }, 3},  // no loop of that length
        {[&] { controller->setCurrentFrameIndex(INT64_MAX); }, 7},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        cases[i].act();
        EXPECT_EQ(controller->currentFrameIndex(), cases[i].expected) << "case " << i;
    }
    // No frames: no range to bring the value into, and no loop. (The server replaces a catalogue whole.)
    framework->state()->stateManager()->deleteTree(controller->cinematicPath());
    publishCatalog({}, "0");
    EXPECT_EQ(controller->frameCount(), 0);
    controller->setCurrentFrameIndex(5);
    EXPECT_EQ(controller->currentFrameIndex(), 0);
    controller->stepBack();
    EXPECT_EQ(controller->currentFrameIndex(), 0);
}

TEST_F(ZTCinematicControllerUnit, TheFrameIntervalFollowsTheFramePeriod) {
    struct Case {
        double frameDeltaT;
        long interval;
    };
    const Case cases[] = {{0.05, 3}, {0.01, 1}, {2.0, 60}, {1.0 / 60, 1}, {0.1, 6}, {0.15, 9}, {0, 1}, {NAN, 1}};
    make();
    controller->setFrameCount(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameDeltaT);
        controller->pause();
        controller->setCurrentFrameIndex(0);
        controller->setFrameDeltaT(c.frameDeltaT);
        EXPECT_FALSE(controller->displayLink());  // while paused the period is only stored
        controller->playForward();
        ASSERT_TRUE(controller->displayLink());
        EXPECT_EQ(controller->displayLink()->frameInterval(), c.interval);
        ui::DisplayLink::stepDisplay(static_cast<int>(c.interval) - 1);
        EXPECT_EQ(controller->currentFrameIndex(), 0);
        ui::DisplayLink::stepDisplay();
        EXPECT_EQ(controller->currentFrameIndex(), 1);
    }
    // While playing, a new period restarts the clock with the new interval.
    controller->setFrameDeltaT(0.05);
    EXPECT_EQ(controller->displayLink()->frameInterval(), 3);
    EXPECT_EQ(ui::DisplayLink::activeLinkCount(), 1u);
}

TEST_F(ZTCinematicControllerUnit, ThePlaybackStateRestartsTheClockOnlyWhenItChanges) {
    make();
    controller->setFrameCount(10);
    controller->playForward();
    auto link = controller->displayLink();
    ASSERT_TRUE(link);
    delegate->calls.clear();
    controller->setPlaybackState(ZTCinePlaybackStateForward);
    EXPECT_EQ(controller->displayLink(), link);
    EXPECT_TRUE(delegate->calls.empty());

    controller->playReverse();
    EXPECT_NE(controller->displayLink(), link);
    EXPECT_FALSE(link->isValid());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"playbackStateChanged"}));
    EXPECT_EQ(ui::DisplayLink::activeLinkCount(), 1u);
}

// The display link holds the controller while it plays and is invalidated whenever playback pauses or stops, so
// no refresh reaches the controller afterwards and a controller nobody else holds goes away.
TEST_F(ZTCinematicControllerUnit, NoRefreshReachesAControllerOncePlaybackPausesOrStops) {
    make();
    controller->setFrameCount(10);
    controller->setFrameDeltaT(1.0 / 60);

    controller->playForward();
    ui::DisplayLink::stepDisplay();
    EXPECT_EQ(controller->currentFrameIndex(), 1);
    controller->pause();
    EXPECT_FALSE(controller->displayLink());
    EXPECT_EQ(ui::DisplayLink::stepDisplay(5), 0u);
    EXPECT_EQ(controller->currentFrameIndex(), 1);

    controller->playForward();
    controller->stopPlayback();
    EXPECT_EQ(ui::DisplayLink::stepDisplay(5), 0u);
    EXPECT_EQ(controller->currentFrameIndex(), 1);

    // Held by the playing link alone, it lives on and plays; paused, it goes.
    controller->playReverse();
    std::weak_ptr<ZTCinematicController> weak = controller;
    controller.reset();
    ui::DisplayLink::stepDisplay(2);
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->currentFrameIndex(), 9);
    weak.lock()->pause();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(ui::DisplayLink::activeLinkCount(), 0u);
    EXPECT_EQ(queued(client, "DestroyCine").size(), 1u);
}

TEST_F(ZTCinematicControllerUnit, BufferingEndsOnceTheFramesAheadAreHere) {
    struct Case {
        std::string name;
        std::int64_t playbackState;
        std::int64_t minimumBufferSize;
        std::vector<std::vector<int>> parts;  // frames of each part, in order
        std::vector<std::int64_t> statesAfter;
    };
    const Case cases[] = {
        {"forward", ZTCinePlaybackStateForward, 3, {{1}, {0}, {3}, {2}}, {2, 2, 2, 1}},
        {"reverse", ZTCinePlaybackStateReverse, 3, {{1}, {0, 9}, {8}}, {2, 2, 1}},
        {"paused: nothing to wait for", ZTCinePlaybackStatePaused, 3, {{5}}, {1}},
        {"no buffer", ZTCinePlaybackStateForward, 0, {{5}}, {1}},
        {"a buffer longer than the cine", ZTCinePlaybackStateForward, 1000000000000, {{0, 1, 2, 3, 4}, {5, 6, 7, 8}, {9}},
         {2, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        controller->setMinimumBufferSize(c.minimumBufferSize);
        publishCatalog(framesWithIds(10), "10");
        controller->setPlaybackState(c.playbackState);
        controller->setState(2);  // the application's buffering
        delegate->calls.clear();
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            deliverFrames(c.parts[i], jpegFrame);
            EXPECT_EQ(controller->state(), c.statesAfter[i]) << "after part " << i;
        }
        EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "stateChanged"), 1);
        controller->pause();
    }
}

// A part is read only as far as its data reaches: the records before a damaged one are kept, the rest of the
// part is dropped, and the next request still goes out.
TEST_F(ZTCinematicControllerUnit, ReadsADamagedFramePartOnlyAsFarAsItsData) {
    const base::Data a = jpegFrame(0), b = jpegFrame(1);
    const base::Data whole = frameBatch({{frameId(0), a}, {frameId(1), b}});
    const std::size_t secondRecord = 4 + 44 + a.length();
    struct Case {
        std::string name;
        base::Data payload;
        std::vector<int> fetched;
    };
    const Case cases[] = {
        {"empty", base::Data(), {}},
        {"a count cut short", whole.subdata(0, 3), {}},
        {"no frames (count 0)", frameBatch({}, 0), {}},
        {"a negative count", frameBatch({{frameId(0), a}}, -5), {}},
        {"a count larger than the records", frameBatch({{frameId(0), a}}, 2'000'000'000), {0}},
        {"an id cut short", whole.subdata(0, secondRecord + 20), {0}},
        {"the length field cut short", whole.subdata(0, secondRecord + 42), {0}},
        {"data cut short", whole.subdata(0, whole.length() - 1), {0}},
        {"a negative length", frameBatch({{frameId(0), a, -1}, {frameId(1), b}}), {}},
        {"a length past the end", frameBatch({{frameId(0), a}, {frameId(1), b, INT32_MAX}}), {0}},
        {"an unknown id, then a known one", frameBatch({{frameId(77), a}, {frameId(1), b}}), {1}},
        {"the whole part", whole, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->clearCommands();
        make();
        controller->setFrameRequestSize(1);
        publishCatalog(framesWithIds(3), "3");
        deliver(c.payload);
        std::vector<int> fetched;
        for (int i = 0; i < 3; ++i)
            if (controller->isFrameFetched(i)) fetched.push_back(i);
        EXPECT_EQ(fetched, c.fetched);
        for (int i : c.fetched) EXPECT_EQ(controller->frameAtIndex(i)->frameData()->length(), (i == 0 ? a : b).length());
        EXPECT_EQ(frameRequests().size(), 2u);  // the catalogue's, and the one after the part
    }
}

TEST_F(ZTCinematicControllerUnit, WhenItGoesItStopsListeningAndTheServerDestroysTheCine) {
    make();
    const std::string path = controller->cinematicPath();
    std::weak_ptr<ZTCinematicController> weak = controller;
    controller.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(queued(client, "DestroyCine").size(), 1u);
    // A later catalogue reaches nobody.
    framework->state()->stateManager()->setTree(path, catalogElement(path, framesWithIds(2), "2"));
    drainMainLoop();
    EXPECT_TRUE(queued(client, "ImageListFrameRequest").empty());
    EXPECT_TRUE(delegate->calls.empty());
}

}  // namespace
