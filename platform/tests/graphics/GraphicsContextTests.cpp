/*
 * Draws shapes and pictures into in-memory bitmap contexts and reads single pixels back to check
 * strokes, saved state, transforms, image scaling, point scale, clearing and clipping. Each test
 * makes its own context, sets state, draws and then samples pixels away from partly covered edges.
 * State applies to the drawing calls that follow it, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/PixelTestSupport.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"

using uitest::ARGB;
using uitest::near;
using uitest::unpack;

namespace {

// Components run alpha, red, green, blue; kNone is a pixel left fully transparent.
const ARGB kRed{255, 255, 0, 0};
const ARGB kBlue{255, 0, 0, 255};
const ARGB kNone{0, 0, 0, 0};

TEST(GraphicsContext, StrokesWithWidthColourAndCaps) {
    auto ctx = ui::BitmapContext::create({40, 20});
    ASSERT_TRUE(ctx);
    ctx->setStrokeColor(ui::Color::redColor());
    ctx->setLineWidth(6);
    ctx->setLineCap(ui::LineCap::Butt);
    // Half of width 6 lies on each side of y = 5, so the stroke covers y from 2 to 8.
    ctx->moveToPoint({10, 5});
    ctx->addLineToPoint({30, 5});
    ctx->strokePath();
    ctx->setLineCap(ui::LineCap::Round);
    ctx->setLineJoin(ui::LineJoin::Round);
    ctx->setStrokeColor(ui::Color::blueColor());
    // The round cap adds a half disc of radius 3 around x = 10, so paint reaches back to x = 7 and
    // covers pixel 8.
    ctx->moveToPoint({10, 15});
    ctx->addLineToPoint({30, 15});
    ctx->strokePath();

    EXPECT_TRUE(near(ctx->pixelAt(20, 5), kRed));
    EXPECT_TRUE(near(ctx->pixelAt(20, 7), kRed));   // within half the width
    EXPECT_TRUE(near(ctx->pixelAt(20, 9), kNone));  // beyond it
    EXPECT_TRUE(near(ctx->pixelAt(8, 5), kNone));   // a butt cap ends at the end point
    EXPECT_TRUE(near(ctx->pixelAt(8, 15), kBlue));  // a round cap reaches past it
    EXPECT_TRUE(ctx->isPathEmpty());                // stroking consumes the path
}

TEST(GraphicsContext, SaveAndRestoreKeepColoursTransformAndLineWidth) {
    auto ctx = ui::BitmapContext::create({20, 20});
    ctx->setFillColor(ui::Color::redColor());
    ctx->setLineWidth(3);
    ctx->saveGState();
    ctx->setFillColor(ui::Color::blueColor());
    ctx->setLineWidth(9);
    // The translation belongs to the saved state as well: this square lands at 10 to 15, the same
    // rectangle after the restore at 0 to 5.
    ctx->translateCTM(10, 10);
    ctx->fillRect({0, 0, 5, 5});
    ctx->restoreGState();
    EXPECT_EQ(ctx->fillColor(), ui::Color::redColor());
    EXPECT_EQ(ctx->lineWidth(), 3);
    EXPECT_TRUE(ctx->CTM().isIdentity());
    ctx->fillRect({0, 0, 5, 5});
    EXPECT_TRUE(near(ctx->pixelAt(12, 12), kBlue));
    EXPECT_TRUE(near(ctx->pixelAt(2, 2), kRed));
    ctx->restoreGState();  // unbalanced: ignored
    EXPECT_EQ(ctx->fillColor(), ui::Color::redColor());
}

TEST(GraphicsContext, AffineTransformsMoveWhatIsDrawn) {
    auto ctx = ui::BitmapContext::create({20, 20});
    ctx->setFillColor(ui::Color::redColor());
    // Rotate a quarter turn about (10, 10): a bar right of the centre ends up below it.
    ctx->translateCTM(10, 10);
    ctx->rotateCTM(M_PI / 2);
    // The last transform added acts first on a point. The corner (12, 9) becomes (2, -1), turns to
    // (1, 2) and moves back to (11, 12), so the bar ends up at x 9 to 11 and y 12 to 18.
    ctx->translateCTM(-10, -10);
    ctx->fillRect({12, 9, 6, 2});
    EXPECT_TRUE(near(ctx->pixelAt(10, 15), kRed));
    EXPECT_TRUE(near(ctx->pixelAt(15, 10), kNone));
    ctx->setAlpha(0.5);
    EXPECT_EQ(ctx->alpha(), 0.5);
}

TEST(GraphicsContext, DrawsAPictureScaledIntoARectangleKeepingItsOrientation) {
    // 2 x 2: red, blue on top; blue, red below.
    auto src = ui::BitmapContext::createWithPixels(2, 2);
    src->setFillColor(ui::Color::redColor());
    src->fillRect({0, 0, 1, 1});
    src->fillRect({1, 1, 1, 1});
    src->setFillColor(ui::Color::blueColor());
    src->fillRect({1, 0, 1, 1});
    src->fillRect({0, 1, 1, 1});
    auto image = src->makeImage();
    ASSERT_TRUE(image);

    auto ctx = ui::BitmapContext::create({30, 30});
    // Without smoothing each source pixel becomes a flat 10 x 10 block, so the samples read pure
    // colours instead of blends of neighbours.
    ctx->setInterpolationQuality(ui::InterpolationQuality::None);
    ctx->drawImage(*image, {10, 10, 20, 20});
    EXPECT_TRUE(near(ctx->pixelAt(5, 5), kNone));
    EXPECT_TRUE(near(ctx->pixelAt(14, 14), kRed));
    EXPECT_TRUE(near(ctx->pixelAt(25, 14), kBlue));
    EXPECT_TRUE(near(ctx->pixelAt(14, 25), kBlue));
    EXPECT_TRUE(near(ctx->pixelAt(25, 25), kRed));
}

TEST(GraphicsContext, BitmapContextDrawsInPointsAtItsScale) {
    // 10.5 x 4 points at scale 2 give 21 x 8 pixels. A one-point square then fills pixels 0 and 1
    // each way, and pixelAt counts in pixels, not points.
    auto ctx = ui::BitmapContext::create({10.5, 4}, 2.0);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->pixelWidth(), 21);
    EXPECT_EQ(ctx->pixelHeight(), 8);
    ctx->setFillColor(ui::Color::redColor());
    ctx->fillRect({0, 0, 1, 1});
    EXPECT_TRUE(near(ctx->pixelAt(1, 1), kRed));
    EXPECT_TRUE(near(ctx->pixelAt(2, 2), kNone));
    auto image = ctx->makeImage();
    EXPECT_EQ(image->scale(), 2.0);
    EXPECT_EQ(image->size(), (ui::Size{10.5, 4}));
    EXPECT_FALSE(ui::BitmapContext::create({0, 10}));
    EXPECT_FALSE(ui::BitmapContext::create({1e9, 10}));
}

TEST(GraphicsContext, ClearAndClipAndEllipses) {
    auto ctx = ui::BitmapContext::create({20, 20});
    ctx->setFillColor(ui::Color::blueColor());
    ctx->fillRect({0, 0, 20, 20});
    ctx->clearRect({0, 0, 10, 20});
    EXPECT_TRUE(near(ctx->pixelAt(5, 5), kNone));
    ctx->saveGState();
    // The clip is set after the save, so the restore lifts it. Pixel (15, 15) is inside the circle
    // and stays blue because of the clip alone.
    ctx->clipToRect({0, 0, 10, 10});
    ctx->setFillColor(ui::Color::redColor());
    ctx->fillEllipseInRect({0, 0, 20, 20});
    ctx->restoreGState();
    EXPECT_TRUE(near(ctx->pixelAt(8, 8), kRed));     // inside circle and clip
    EXPECT_TRUE(near(ctx->pixelAt(1, 1), kNone));    // outside the circle
    EXPECT_TRUE(near(ctx->pixelAt(15, 15), kBlue));  // outside the clip
}

}  // namespace
