/*
 * Drives the image renderer with encoded pictures and checks the fitted frame, the held picture,
 * the mapping back to source points and the events raised. A fixture ties one renderer to a target
 * layer and records three of its publishers under short names, so a test can compare the exact
 * order of events. Tests clear the recorder between steps, since it otherwise keeps adding to the
 * same lists. The last test works on the image layer directly, without a renderer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RendererTestSupport.h"
#include "Zentile/Renderers/ZTImageRenderer.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "TileBatchBuilder.h"
#include "Zentile/Renderers/ZTResizeEventArgs.h"
#include "platform/graphics/BitmapContext.h"

using namespace zentile;

namespace {

using renderertest::Events;

base::Data jpeg(int width, int height, tiletest::RGB colour = {200, 40, 40}) {
    return tiletest::solidJPEG(width, height, colour);
}

// The order of the members matters: they are initialised as declared, and the renderer is built
// from the target. Listening starts once the renderer exists, so the recorder sees nothing raised
// during its construction.
struct Fixture {
    std::shared_ptr<ui::Layer> target;
    std::shared_ptr<ZTImageRenderer> renderer;
    Events events;
    Fixture(double w, double h) : target(renderertest::targetOfSize(w, h)), renderer(ZTImageRenderer::rendererWithView(target)) {
        events.listen(renderer->viewUpdated(), "updated");
        events.listen(renderer->viewSizeChanged(), "viewSize");
        events.listen(renderer->sourceSizeChanged(), "sourceSize");
    }
};

// The smaller of the two ratios sets the scale: 640 x 480 in 320 x 480 gives min(0.5, 1), so 320 x
// 240 with (480 - 240) / 2 = 120 above. The size is rounded before it is centred: 1000 x 700 at
// 0.333 is 233.1 high, rounded to 233, and (334 - 233) / 2 = 50.5 becomes 51. Centring the
// unrounded height would give 50.45 and so 50.
TEST(ZTImageRenderer, FitsAndCentresOnWholePoints) {
    struct Case {
        double W, H, vw, vh;
        ui::Rect frame;
    } cases[] = {
        {640, 480, 320, 480, {0, 120, 320, 240}},
        {1000, 700, 333, 333, {0, 50, 333, 233}},
        {1000, 700, 333, 334, {0, 51, 333, 233}},  // 50.5 rounds away from zero
        {320, 480, 320, 480, {0, 0, 320, 480}},
        {100, 100, 0, 0, {0, 0, 0, 0}},
        {0, 0, 320, 480, {0, 0, 0, 0}},            // an empty picture stays finite
        {100, 100, NAN, 50, {0, 0, 50, 50}},  // a width that is not a number: the height decides
    };
    for (const auto& c : cases) EXPECT_EQ(ZTImageRenderer::fittedFrame(c.W, c.H, c.vw, c.vh), c.frame) << c.W << "x" << c.H;
}

TEST(ZTImageRenderer, ShowsAPartAndReportsIt) {
    Fixture f(320, 480);
    f.renderer->onActivated();
    ASSERT_EQ(f.target->sublayers().size(), 1u);
    EXPECT_EQ(f.target->sublayers()[0], f.renderer->imageLayer());
    // Drops whatever activation raised, so that the list below holds the events of the first
    // picture alone.
    f.events.clear();

    f.renderer->renderBytes("image/jpeg", jpeg(640, 480), {{"EncodingQuality", "85"}});
    auto layer = f.renderer->imageLayer();
    EXPECT_EQ(layer->frame(), (ui::Rect{0, 120, 320, 240}));
    EXPECT_EQ(f.renderer->sourceSize(), ZTRectangle(0, 0, 640, 480));
    ASSERT_TRUE(layer->contents());
    EXPECT_EQ(layer->contents()->width(), 640);
    // The new frame and contents must take effect at once, with no animation left on the layer.
    EXPECT_TRUE(layer->animationKeys().empty());
    // The order is part of the contract, and the index used next relies on it: argument 1 belongs
    // to "viewSize".
    EXPECT_EQ(*f.events.names, (std::vector<std::string>{"sourceSize", "viewSize", "updated"}));
    // The resize record carries the frame from before.
    auto resize = (*f.events.arguments)[1].objectAs<ZTResizeEventArgs>();
    ASSERT_TRUE(resize);
    // Nothing was shown before the first picture, so the old frame is empty.
    EXPECT_EQ(resize->frame(), ZTRectangle(0, 0, 0, 0));
    auto updated = f.events.arguments->back().objectAs<ZTViewUpdatedEventArgs>();
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->renderer(), f.renderer);
    EXPECT_EQ(updated->mimeType(), std::optional<std::string>("image/jpeg"));
    EXPECT_EQ(updated->encodingParameters()["EncodingQuality"], base::Value("85"));

    // The same size again: no resize, but an update.
    f.events.clear();
    f.renderer->renderBytes("image/jpeg", jpeg(640, 480, {0, 0, 200}), {});
    EXPECT_EQ(*f.events.names, (std::vector<std::string>{"updated"}));

    // A new size clears the old picture before the new one shows, and reports the old frame.
    f.events.clear();
    f.renderer->renderBytes("image/png", renderertest::solidPNG(100, 200, 0, 255, 0), {});
    // 100 x 200 in 320 x 480 scales by min(3.2, 2.4) = 2.4 to 240 x 480, which leaves (320 - 240)
    // / 2 = 40 on the left.
    EXPECT_EQ(layer->frame(), (ui::Rect{40, 0, 240, 480}));
    EXPECT_EQ(*f.events.names, (std::vector<std::string>{"sourceSize", "viewSize", "updated"}));
    resize = (*f.events.arguments)[1].objectAs<ZTResizeEventArgs>();
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->frame(), ZTRectangle(0, 120, 320, 240));
}

// At 320 x 480 the picture equals the view, so no "sourceSize" event comes, unlike the 640 x 480
// picture in the test above. The update must still be reported.
TEST(ZTImageRenderer, APictureOfTheViewsSizeLeavesTheSourceSizeUnset) {
    Fixture f(320, 480);
    f.events.clear();
    f.renderer->renderBytes("image/png", renderertest::solidPNG(320, 480, 1, 2, 3), {});
    EXPECT_EQ(f.events.count("sourceSize"), 0u);
    EXPECT_TRUE(f.renderer->imageLayer()->contents());  // not cleared
    EXPECT_EQ(f.events.count("updated"), 1u);
}

TEST(ZTImageRenderer, AnUnknownTypeOrACorruptPictureKeepsWhatIsShown) {
    Fixture f(320, 480);
    // A good picture goes first, so that each refused one has a frame, contents and source size it
    // could wrongly replace.
    f.renderer->renderBytes("image/jpeg", jpeg(640, 480), {});
    auto shown = f.renderer->imageLayer()->contents();
    auto frame = f.renderer->imageLayer()->frame();
    f.events.clear();

    auto corrupt = jpeg(64, 64);
    corrupt.mutableBytes()[corrupt.length() / 3] = 0xFF;  // a header the decoder cannot read
    // Bytes 0 and 1 stay, so the data still opens with the JPEG start marker, but the segment
    // after it is wiped out.
    for (std::size_t i = 2; i < 40; ++i) corrupt.mutableBytes()[i] = 0x00;
    struct Case {
        const char* name;
        std::string type;
        base::Data bytes;
    } cases[] = {{"text", "text/xml", base::Data(std::string_view("<Parts/>"))},
                 {"corrupt JPEG", "image/jpeg", corrupt},
                 {"empty PNG", "image/png", base::Data()},
                 {"PNG sent as JPEG", "image/jpeg", renderertest::solidPNG(8, 8, 0, 0, 0)}};
    // The cases share one renderer, so a change made by one refusal would also show in the cases
    // after it.
    for (const auto& c : cases) {
        f.renderer->renderBytes(c.type, c.bytes, {});
        EXPECT_EQ(f.renderer->imageLayer()->contents(), shown) << c.name;
        EXPECT_EQ(f.renderer->imageLayer()->frame(), frame) << c.name;
        EXPECT_EQ(f.renderer->sourceSize(), ZTRectangle(0, 0, 640, 480)) << c.name;
        // The middle of the view maps through the kept frame: 160 points across a width of 320
        // that shows 640 pixels is 320. A source size or frame reset to zero could make the result
        // infinite or not a number.
        ui::Point p = f.renderer->localToSource({160, 240});
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << c.name;
        EXPECT_NEAR(p.x, 320, 1e-9) << c.name;
    }
    EXPECT_TRUE(f.events.names->empty());
}

TEST(ZTImageRenderer, ActivationShowsAndDeactivationHidesThePicture) {
    Fixture f(40, 20);
    f.target->setBackgroundColor(ui::Color::whiteColor());
    // The 20 x 20 picture keeps its size in the 40 x 20 view and sits at x 10 to 29, with a margin
    // of 10 on both sides.
    f.renderer->renderBytes("image/png", renderertest::solidPNG(20, 20, 0, 0, 255), {});  // drawn while detached
    EXPECT_TRUE(f.target->sublayers().empty());
    f.renderer->onActivated();
    auto ctx = ui::BitmapContext::create({40, 20});
    f.target->renderInContext(*ctx);
    EXPECT_EQ(renderertest::blue(ctx->pixelAt(20, 10)), 255);
    // White has a blue of 255 as well, so the red of 0 is what tells the picture from the
    // background.
    EXPECT_EQ(renderertest::red(ctx->pixelAt(20, 10)), 0);
    EXPECT_EQ(renderertest::red(ctx->pixelAt(2, 10)), 255);  // white margin
    f.renderer->onDeactivated();
    EXPECT_TRUE(f.target->sublayers().empty());
    // Deactivation removes the layer and its contents but keeps the decoded image.
    EXPECT_FALSE(f.renderer->imageLayer()->contents());
    EXPECT_TRUE(f.renderer->imageLayer()->image());  // held, only hidden
    auto info = f.renderer->profilerInfo();
    EXPECT_EQ(info->name(), "TileRenderer");
    ASSERT_TRUE(info->childForName("Decoding"));
    ASSERT_TRUE(info->childForName("Rendering"));
    EXPECT_TRUE(info->childForName("Decoding")->childForName("EventTimer"));
}

TEST(ZTImageLayer, HoldsRendersClearsAndResizesItsPicture) {
    auto layer = ZTImageLayer::create();
    EXPECT_EQ(layer->imageWidth(), 0u);
    layer->render();
    // Rendering before anything is loaded must be harmless and leave the layer empty.
    EXPECT_FALSE(layer->contents());
    layer->loadData(renderertest::solidPNG(10, 6, 255, 0, 0), "image/png");
    EXPECT_EQ(layer->imageWidth(), 10u);
    EXPECT_EQ(layer->imageHeight(), 6u);
    layer->render();
    EXPECT_EQ(layer->contents(), layer->image());
    layer->clear();
    EXPECT_FALSE(layer->contents());
    // Clearing dropped only the contents, so the held image can still be scaled from 10 x 6 to 5 x
    // 3; the pixel read is its middle one.
    layer->resizeToWidth(5, 3);
    ASSERT_TRUE(layer->image());
    EXPECT_EQ(layer->image()->width(), 5);
    EXPECT_EQ(renderertest::red(layer->image()->pixelAt(2, 1)), 255);
    layer->loadData(base::Data(std::string_view("junk")), "image/png");
    // A failed load drops the earlier image here, whereas the renderer keeps showing its last good
    // picture.
    EXPECT_FALSE(layer->image());
    EXPECT_NE(layer->description().find("image: "), std::string::npos);
    EXPECT_TRUE(layer->isOpaque());
    // The entry must be present and null: by the Core Animation convention a null action stops the
    // implicit animation of that property.
    EXPECT_TRUE(layer->actions().find("contents") && layer->actions().find("contents")->isNull());
}

}  // namespace
