/*
 * Feeds tile batches to a ZTTileRenderer and checks the layers, pixels and events that come out. A
 * test makes a Fixture, which activates the renderer on a target layer of a given size, and then
 * passes batches built by the tiletest helpers through Fixture::render. The image is fitted into
 * the view by one scale and centred as a content layer, and the tile layers sit inside it, keyed
 * by their corner in image pixels. State carries over between batches on one renderer, so several
 * tests render more than once and compare with what an earlier batch left.
 */
#include <gtest/gtest.h>

#include "RendererTestSupport.h"
#include "Zentile/Renderers/ZTTileRenderer.h"
#include "Zentile/Renderers/ZTViewUpdatedEventArgs.h"
#include "TileBatchBuilder.h"
#include "Zentile/Renderers/ZTResizeEventArgs.h"
#include "platform/graphics/BitmapContext.h"

using namespace zentile;

namespace {

using renderertest::Events;
using tiletest::RGB;

// The pixel tests compare with thresholds such as 200 and 40 instead of these exact values, since
// JPEG is lossy and a tile comes back close to its colour but not necessarily equal.
constexpr RGB kRed{250, 0, 0}, kGreen{0, 250, 0}, kBlue{0, 0, 250};

// One recorder listens to three publishers, so a test can check the order of events across them
// and not just their number.
struct Fixture {
    std::shared_ptr<ui::Layer> target;
    std::shared_ptr<ZTTileRenderer> renderer;
    Events events;
    Fixture(double w, double h)
        : target(renderertest::targetOfSize(w, h)), renderer(ZTTileRenderer::rendererWithView(target)) {
        events.listen(renderer->viewUpdated(), "updated");
        events.listen(renderer->viewSizeChanged(), "viewSize");
        events.listen(renderer->sourceSizeChanged(), "sourceSize");
        // Activation is what puts the content layer under the target, so it comes before the first
        // batch. The list is cleared afterwards so that a test sees just the events of its own
        // batches.
        renderer->onActivated();
        events.clear();
    }
    void render(const base::Data& batch, base::Dictionary parameters = {}) {
        renderer->renderBytes("image/x-tile", batch, parameters);
    }
};

TEST(ZTTileRenderer, PlacesTheContentAndEachTileByTheFit) {
    Fixture f(500, 500);
    f.render(tiletest::solidTileBatch(1000, 500, 100, {{{200, 100}, kRed}}), {{"EncodingQuality", "70"}});
    EXPECT_EQ(f.target->sublayers().size(), 1u);
    // The scale is min(500/1000, 500/500) = 0.5, so the picture is 500 x 250, and half of the 250
    // points left over, 125, lies above it.
    EXPECT_EQ(f.renderer->contentLayer()->frame(), (ui::Rect{0, 125, 500, 250}));
    auto tile = f.renderer->tileLayerForKey("200_100");
    ASSERT_TRUE(tile);
    // The frame is relative to the content layer, not to the target: corner (200, 100) and side
    // 100 times 0.5 give (100, 50) and 50, without the margin of 125.
    EXPECT_EQ(tile->frame(), (ui::Rect{100, 50, 50, 50}));
    EXPECT_EQ(tile->superlayer(), f.renderer->contentLayer());
    EXPECT_TRUE(tile->contents());
    EXPECT_EQ(f.renderer->encodingQuality(), 70u);
    EXPECT_EQ(f.renderer->sourceSize(), ZTRectangle(0, 0, 1000, 500));
    EXPECT_EQ(*f.events.names, (std::vector<std::string>{"sourceSize", "viewSize", "updated"}));
    // The arguments run parallel to the names, so index 1 is what viewSize carried.
    auto resize = (*f.events.arguments)[1].objectAs<ZTResizeEventArgs>();
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->frame(), ZTRectangle(0, 0, 1000, 500));  // the source rectangle
    auto updated = f.events.arguments->back().objectAs<ZTViewUpdatedEventArgs>();
    EXPECT_EQ(updated->mimeType(), std::optional<std::string>("image/x-tile"));
    // Nothing of the layout animates.
    EXPECT_TRUE(f.renderer->contentLayer()->animationKeys().empty());
    EXPECT_TRUE(tile->animationKeys().empty());

    f.render(tiletest::solidTileBatch(1000, 500, 100, {{{0, 0}, kGreen}}));  // no quality: unchanged
    EXPECT_EQ(f.renderer->encodingQuality(), 70u);
}

TEST(ZTTileRenderer, LaterTilesReplaceTheirCornerAndANewImageSizeClearsTheRest) {
    Fixture f(64, 64);
    f.render(tiletest::solidTileBatch(64, 64, 32, {{{0, 0}, kRed}, {{32, 0}, kGreen}}));
    // These pointers are held across the next batches to tell a replaced layer from one that was
    // left alone.
    auto first = f.renderer->tileLayerForKey("0_0");
    auto second = f.renderer->tileLayerForKey("32_0");
    ASSERT_TRUE(first && second);

    // Same image size: the other corner keeps its picture; two tiles at one corner: the later one stays.
    f.render(tiletest::solidTileBatch(64, 64, 32, {{{0, 0}, kBlue}, {{0, 0}, kGreen}}));
    auto replaced = f.renderer->tileLayerForKey("0_0");
    // The corner gets a new layer and the old one leaves the tree, so the count stays at 2: the
    // new 0_0 and the untouched 32_0.
    EXPECT_NE(replaced, first);
    EXPECT_EQ(first->superlayer(), nullptr);
    EXPECT_EQ(f.renderer->tileLayerCount(), 2u);
    EXPECT_EQ(f.renderer->contentLayer()->sublayers().size(), 2u);
    EXPECT_TRUE(second->contents());
    EXPECT_GT(renderertest::green(replaced->contents()->pixelAt(16, 16)), 200);

    // Another image size clears every layer before the new tiles are drawn.
    f.render(tiletest::solidTileBatch(128, 64, 32, {{{64, 0}, kRed}}));
    // Both old tiles lose their picture although 128 x 64 still covers their corners: the change
    // of size decides, not whether a corner is still inside.
    EXPECT_FALSE(second->contents());
    EXPECT_FALSE(replaced->contents());
    EXPECT_TRUE(f.renderer->tileLayerForKey("64_0")->contents());
}

TEST(ZTTileRenderer, RendersThePictureIntoTheTargetByPixels) {
    Fixture f(64, 32);
    f.target->setBackgroundColor(ui::Color::whiteColor());
    f.render(tiletest::solidTileBatch(64, 32, 32, {{{0, 0}, kRed}, {{32, 0}, kBlue}}));
    auto ctx = ui::BitmapContext::create({64, 32});
    f.target->renderInContext(*ctx);
    // View and image are both 64 x 32, so the scale is 1 without margins: x = 10 falls in the red
    // tile (0 to 31) and x = 50 in the blue one (32 to 63).
    EXPECT_GT(renderertest::red(ctx->pixelAt(10, 16)), 200);
    // The low bound on the other channel is needed because the white background is high in red as
    // well and would pass the check above.
    EXPECT_LT(renderertest::blue(ctx->pixelAt(10, 16)), 40);
    EXPECT_GT(renderertest::blue(ctx->pixelAt(50, 16)), 200);
    EXPECT_LT(renderertest::red(ctx->pixelAt(50, 16)), 40);
}

// A server that pads its picture to whole tiles sends edge tiles that reach past the image: only their part
// inside the image is shown, the margin beside it stays the view's own.
TEST(ZTTileRenderer, AnEdgeTileIsClippedToTheImage) {
    Fixture f(64, 32);
    f.target->setBackgroundColor(ui::Color::whiteColor());
    // 40 x 32 pixels fit at scale 1, 12 points in; the blue tile covers 32 to 64 of which 8 pixels are image.
    f.render(tiletest::solidTileBatch(40, 32, 32, {{{0, 0}, kRed}, {{32, 0}, kBlue}}));
    EXPECT_EQ(f.renderer->contentLayer()->frame(), (ui::Rect{12, 0, 40, 32}));
    // The layer keeps the full width of its tile, 32 to 64; the cut at 40 shows only when the
    // layers are drawn.
    EXPECT_EQ(f.renderer->tileLayerForKey("32_0")->frame(), (ui::Rect{32, 0, 32, 32}));
    auto ctx = ui::BitmapContext::create({64, 32});
    f.target->renderInContext(*ctx);
    EXPECT_GT(renderertest::red(ctx->pixelAt(20, 16)), 200);
    // In view coordinates the blue strip runs from 12 + 32 = 44 to 12 + 40 = 52, so x = 48 is
    // blue. x = 56 is 44 in the content layer, inside the tile but past the image, and has to stay
    // white.
    EXPECT_GT(renderertest::blue(ctx->pixelAt(48, 16)), 200);
    EXPECT_LT(renderertest::red(ctx->pixelAt(48, 16)), 40);
    EXPECT_EQ(ctx->pixelAt(56, 16), 0xFFFFFFFFu) << std::hex << ctx->pixelAt(56, 16);
}

// The bounds of the view change without a new batch: the picture stays fitted and centred, also when the fitted
// size does not change and only the margins move.
TEST(ZTTileRenderer, ReCentresWheneverTheViewsBoundsChange) {
    Fixture f(500, 500);
    f.render(tiletest::solidTileBatch(1000, 500, 100, {{{200, 100}, kRed}}));
    f.target->setFrame({0, 0, 500, 700});  // same fit (s = 0.5), other margins
    // 700 - 250 leaves 450 points, so the top margin grows from 125 to 225, while the tile keeps
    // its frame because that is relative to the content layer.
    EXPECT_EQ(f.renderer->contentLayer()->frame(), (ui::Rect{0, 225, 500, 250}));
    EXPECT_EQ(f.renderer->tileLayerForKey("200_100")->frame(), (ui::Rect{100, 50, 50, 50}));
    f.target->setFrame({0, 0, 1000, 1000});  // another fit: tiles follow the scale
    EXPECT_EQ(f.renderer->contentLayer()->frame(), (ui::Rect{0, 250, 1000, 500}));
    EXPECT_EQ(f.renderer->tileLayerForKey("200_100")->frame(), (ui::Rect{200, 100, 100, 100}));
    // The next batch of the same size finds the layout right.
    f.events.clear();
    f.render(tiletest::solidTileBatch(1000, 500, 100, {{{0, 0}, kGreen}}));
    // The resize has already laid out the content at scale 1, so a batch of the same image size
    // has no new view size to announce.
    EXPECT_EQ(f.events.count("viewSize"), 0u);
    EXPECT_EQ(f.renderer->tileLayerForKey("0_0")->frame(), (ui::Rect{0, 0, 100, 100}));
    EXPECT_TRUE(f.renderer->contentLayer()->animationKeys().empty());
}

TEST(ZTTileRenderer, BatchesThatCannotBeShownChangeNothing) {
    Fixture f(100, 100);
    f.render(tiletest::solidTileBatch(100, 100, 50, {{{0, 0}, kRed}}));
    // What the first batch left is the reference for the whole table, as the cases run one after
    // another on the same renderer.
    auto frame = f.renderer->contentLayer()->frame();
    auto shown = f.renderer->tileLayerForKey("0_0")->contents();
    f.events.clear();
    // This batch is whole; the table cuts off its last byte. Its tile at 50_50 would raise the
    // layer count to 2 if the part before the cut were applied.
    auto good = tiletest::solidTileBatch(100, 100, 50, {{{50, 50}, kBlue}});
    struct Case {
        const char* name;
        base::Data bytes;
    } cases[] = {
        {"no tiles", tiletest::makeBatch(100, 100, 100, 100, tiletest::split(tiletest::solidJPEG(8, 8, kRed)).aviHeader, {})},
        {"short payload", good.subdata(0, good.length() - 1)},
        {"nothing at all", base::Data()},
        {"zero image size", tiletest::solidTileBatch(0, 100, 50, {{{0, 0}, kBlue}})},
        {"a tile larger than its record",
         tiletest::makeBatch(100, 100, 100, 100, tiletest::split(tiletest::solidJPEG(50, 50, kBlue)).aviHeader,
                             {{50, 50, 10, 10, tiletest::split(tiletest::solidJPEG(50, 50, kBlue)).scan}})},
        {"a tile outside the image", tiletest::solidTileBatch(100, 100, 50, {{{100, 0}, kBlue}})},
    };
    // One case sits right on an edge: the tile at x = 100 starts just past the last image column,
    // 99.
    for (const auto& c : cases) {
        f.render(c.bytes);
        EXPECT_EQ(f.renderer->contentLayer()->frame(), frame) << c.name;
        EXPECT_EQ(f.renderer->tileLayerCount(), 1u) << c.name;
        EXPECT_EQ(f.renderer->tileLayerForKey("0_0")->contents(), shown) << c.name;
        EXPECT_EQ(f.renderer->sourceSize(), ZTRectangle(0, 0, 100, 100)) << c.name;
    }
    EXPECT_TRUE(f.events.names->empty());
}

TEST(ZTTileRenderer, DeactivationHidesAndEmptiesTheTiles) {
    Fixture f(64, 64);
    f.render(tiletest::solidTileBatch(64, 64, 32, {{{0, 0}, kRed}}));
    // Deactivation takes the content layer off the target and drops the tile's picture, but the
    // tile layer stays registered under its key.
    f.renderer->onDeactivated();
    EXPECT_TRUE(f.target->sublayers().empty());
    EXPECT_FALSE(f.renderer->tileLayerForKey("0_0")->contents());
    EXPECT_EQ(f.renderer->tileLayerCount(), 1u);  // kept for the next activation
    f.renderer->onActivated();
    EXPECT_EQ(f.target->sublayers().size(), 1u);
    EXPECT_EQ(ZTTileRenderer::tileKey(128, 0), "128_0");
    EXPECT_EQ(f.renderer->profilerInfo()->childCount(), 2u);
}

}  // namespace
