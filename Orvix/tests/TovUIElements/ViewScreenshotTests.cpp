/*
 * Draws a red view with a blue right half and checks the picture's size, scale and one pixel of
 * each colour.
 */
#include <gtest/gtest.h>

#include "Orvix/TovUIElements/ViewScreenshot.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

using namespace orvix;

namespace {

TEST(ViewScreenshot, DrawsTheLayerTreeAtScaleOne) {
    auto view = ui::View::create(ui::Rect(0, 0, 40, 30));
    view->setBackgroundColor(ui::Color::redColor());
    auto child = ui::View::create(ui::Rect(20, 0, 20, 30));
    child->setBackgroundColor(ui::Color::blueColor());
    view->addSubview(child);

    auto image = screenshotOfView(*view);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 40);
    EXPECT_EQ(image->height(), 30);
    EXPECT_EQ(image->scale(), 1.0);
    // The top byte is alpha, then red, green and blue.
    EXPECT_EQ(image->pixelAt(5, 5), 0xFFFF0000u);
    EXPECT_EQ(image->pixelAt(30, 5), 0xFF0000FFu);

    // A width of zero gives no image, even with a height.
    EXPECT_EQ(screenshotOfView(*ui::View::create(ui::Rect(0, 0, 0, 10))), nullptr);
}

}  // namespace
