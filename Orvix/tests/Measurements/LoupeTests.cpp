// The loupe's geometry (positions, moving out of the finger's way, the label's heights), its crop of the parent's
// snapshot, and the crosshair's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Orvix/Measurements/LoupeCrosshairView.h"
#include "Orvix/Measurements/LoupeViewController.h"
#include "platform/base/Files.h"
#include "support/ScopedUiState.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Device.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

using namespace orvix;

namespace {

class LoupeTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = orvixtest::ScopedUiState::keyWindow({0, 0, 375, 667});
        parent = ui::View::create({0, 0, 375, 600});
        window->addSubview(parent);
        loupe = LoupeViewController::create();
        parent->addSubview(loupe->view());
    }
    void TearDown() override { parent->removeFromSuperview(); }

    orvixtest::ScopedUiState ui;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> parent;
    std::shared_ptr<LoupeViewController> loupe;
};

TEST_F(LoupeTest, PositionsOnAPhoneAndAPad) {
    struct Case {
        ui::UserInterfaceIdiom idiom;
        double width;
        double right, left, middle, size;
    };
    for (const auto& c : {Case{ui::UserInterfaceIdiom::Phone, 375, 240, 10, 120, 125},
                          Case{ui::UserInterfaceIdiom::Pad, 1024, 814, 10, 407, 200}}) {
        SCOPED_TRACE(c.width);
        ui::Device::currentDevice()->setUserInterfaceIdiom(c.idiom);
        parent->setFrame({0, 0, c.width, 600});
        loupe->setLoupePosition(LoupePositionRight);
        EXPECT_EQ(loupe->view()->frame().x(), c.right);
        EXPECT_EQ(loupe->view()->frame().y(), 10);
        loupe->setLoupePosition(LoupePositionLeft);
        EXPECT_EQ(loupe->view()->frame().x(), c.left);
        loupe->setLoupePosition(LoupePositionMiddle);
        EXPECT_EQ(loupe->view()->frame().x(), c.middle);
        EXPECT_EQ(loupe->view()->frame().width(), c.size);
        EXPECT_EQ(loupe->loupeDimension(), c.size);
    }
}

TEST_F(LoupeTest, MovesAwayFromTheFingerOnlyWhenItComesNear) {
    struct Case {
        LoupePosition from;
        ui::Point finger;
        double x;  // afterwards
    };
    const std::vector<Case> cases = {
        {LoupePositionLeft, {130, 50}, 240},   // under it, left of D + 10: to the right
        {LoupePositionLeft, {140, 50}, 10},    // right of D + 10: to the left (it is there already)
        {LoupePositionRight, {300, 50}, 10},   // under the right-hand loupe: to the left
        {LoupePositionRight, {201, 100}, 10},  // within 40 points of its left edge
        {LoupePositionRight, {199, 100}, 240}, // beyond 40 points: stays
        {LoupePositionLeft, {100, 195}, 10},   // beyond 40 points under it: stays
        {LoupePositionLeft, {100, 193}, 240},  // within 40 points under the label
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.finger.x) + "," + std::to_string(c.finger.y));
        loupe->setLoupePosition(c.from);
        loupe->setFocalPoint(c.finger);
        loupe->repositionLoupeViewIfNeeded();
        EXPECT_EQ(loupe->view()->frame().x(), c.x);
    }
    // Forced to the middle it stays there wherever the finger is, and hides in the middle.
    loupe->forceLoupePositionToMiddle(true);
    loupe->setFocalPoint({130, 50});
    loupe->repositionLoupeViewIfNeeded();
    EXPECT_EQ(loupe->view()->frame().x(), 120);
    EXPECT_TRUE(loupe->view()->isHidden());
    loupe->forceLoupePositionToMiddle(false);
    EXPECT_EQ(loupe->view()->frame().x(), 10) << "waits at the top left";
}

TEST_F(LoupeTest, HeightFollowsTheLabelsLinesAtTheNextMove) {
    EXPECT_EQ(loupe->view()->frame().height(), 125 + 5 + 14);
    loupe->updateMultiLineMeasurementLabelText("a\nb\nc", 3);
    EXPECT_EQ(loupe->labelView()->frame(), ui::Rect(0, 130, 125, 42));
    EXPECT_EQ(loupe->measurementTooltip()->frame(), ui::Rect(0, 0, 125, 42));
    loupe->setLoupePosition(LoupePositionLeft);
    EXPECT_EQ(loupe->view()->frame().height(), 125 + 5 + 3 * 14);
    loupe->updateMeasurementLabelText("12.00mm");
    EXPECT_EQ(loupe->measurementLabelLines(), 1u);
    EXPECT_EQ(loupe->labelView()->frame(), ui::Rect(0, 130, 125, 14));
    EXPECT_EQ(loupe->measurementTooltip()->center(), ui::Point(62.5, 7.0));
    loupe->setLoupePosition(LoupePositionRight);
    EXPECT_EQ(loupe->view()->frame().height(), 125 + 5 + 14);
}

// A picture whose every pixel tells its own coordinates: red = x, green = y.
std::shared_ptr<ui::Image> coordinatePicture(int width, int height) {
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    auto pixels = std::make_unique<std::uint8_t[]>(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = pixels.get() + row * static_cast<std::size_t>(y) + static_cast<std::size_t>(x) * 4;
            p[0] = 0;                             // blue
            p[1] = static_cast<std::uint8_t>(y);  // green
            p[2] = static_cast<std::uint8_t>(x);  // red
            p[3] = 255;
        }
    return ui::Image::create(width, height, row, std::move(pixels));
}

TEST_F(LoupeTest, TheCropIsTheHalfDiameterSquareAboutTheFingerClippedToTheSnapshot) {
    auto picture = coordinatePicture(200, 200);
    struct Case {
        ui::Point focal;
        int x, y, width, height;  // of the crop in the picture
    };
    // D 125: a square of 62.5 about the finger, from 31.25 before it.
    for (const auto& c : {Case{{100, 100}, 68, 68, 63, 63}, Case{{0, 0}, 0, 0, 31, 31}, Case{{10, 190}, 0, 158, 41, 42},
                          Case{{199, 5}, 167, 0, 33, 36}}) {
        SCOPED_TRACE(std::to_string(c.focal.x) + "," + std::to_string(c.focal.y));
        auto crop = loupe->croppedImage(*picture, c.focal);
        ASSERT_TRUE(crop);
        EXPECT_EQ(crop->width(), c.width);
        EXPECT_EQ(crop->height(), c.height);
        const auto first = crop->pixelAt(0, 0);
        EXPECT_EQ((first >> 16) & 0xff, static_cast<unsigned>(c.x));
        EXPECT_EQ((first >> 8) & 0xff, static_cast<unsigned>(c.y));
    }
    EXPECT_FALSE(loupe->croppedImage(*picture, {-100, -100})) << "nothing of the square on the picture";
}

TEST_F(LoupeTest, ARefreshLeavesTheLoupeOutOfItsOwnSnapshot) {
    // A white parent; the loupe shows black where it sits. Held over its own middle, it must still see white.
    parent->setBackgroundColor(ui::Color::whiteColor());
    loupe->forceLoupePositionToMiddle(true);
    loupe->view()->setHidden(false);
    loupe->setFocalPoint(loupe->view()->frame().center());
    loupe->refreshLoupe();
    auto image = loupe->loupeImageView()->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(image->width() / 2, image->height() / 2), 0xffffffffu);
    EXPECT_FALSE(loupe->view()->isHidden()) << "shown again after the snapshot";
}

TEST_F(LoupeTest, AfterAMemoryWarningTheLoupeUpdatesNothing) {
    loupe->didReceiveMemoryWarning();
    EXPECT_FALSE(loupe->crosshairView());
    loupe->setCrosshairState(2);
    loupe->updateMeasurementLabelText("x");
    loupe->refreshLoupe();  // and none of it crashes
}

// The crosshair drawn into a bitmap: which pixels are stroked, in which colour.
TEST(LoupeCrosshairTest, EachStateDrawsItsShapeInItsColour) {
    struct Case {
        std::uint64_t state;
        std::uint32_t colour;
        bool crossAt15, ringAt20, ringAt10, ticksAt15;
    };
    const std::vector<Case> cases = {
        {0, 0xffff0000, true, false, false, true},
        {1, 0xffffff00, true, true, false, true},
        {2, 0xff00ff00, false, false, true, true},
        {7, 0xffff0000, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        auto view = LoupeCrosshairView::create({0, 0, 125, 125});
        view->setCrosshairState(c.state);
        auto bitmap = ui::BitmapContext::create({125, 125}, 1.0);
        ASSERT_TRUE(bitmap);
        view->drawRect(view->bounds(), *bitmap);
        auto image = bitmap->makeImage();
        ASSERT_TRUE(image);
        const std::string png = ::testing::TempDir() + "crosshair-" + std::to_string(c.state) + ".png";
        ASSERT_TRUE(image->writePNG(png));
        auto drawn = ui::Image::imageWithData(*base::readFile(png));
        ASSERT_TRUE(drawn);
        auto at = [&](double x, double y) { return drawn->pixelAt(static_cast<int>(x), static_cast<int>(y)); };
        // Strokes of 1 point along x = 62.5 and y = 62.5 cover pixel 62.
        EXPECT_EQ(at(62, 62 - 15) == c.colour, c.ticksAt15) << "the upper stroke";
        EXPECT_EQ(at(62 + 15, 62) == c.colour, c.ticksAt15) << "the right-hand stroke";
        const double d = 20 / std::sqrt(2.0), e = 10 / std::sqrt(2.0);
        EXPECT_EQ(at(62.5 + d, 62.5 + d) != 0, c.ringAt20) << "the ring of 20";
        EXPECT_EQ(at(62.5 + e, 62.5 + e) != 0, c.ringAt10) << "the ring of 10";
        EXPECT_EQ(at(62, 62) == c.colour, c.crossAt15) << "the centre";
        if (c.state == 2) {
            // Nothing at all inside the circle of radius 10.
            for (int y = 54; y <= 71; ++y)
                for (int x = 54; x <= 71; ++x)
                    if (std::hypot(x + 0.5 - 62.5, y + 0.5 - 62.5) < 8.5) {
                        EXPECT_EQ(drawn->pixelAt(x, y), 0u) << x << "," << y;
                    }
        }
    }
}

}  // namespace
