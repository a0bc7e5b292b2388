/*
 * Checks text measuring, wrapping, truncation and drawing, first through fonts and layouts alone
 * and then through labels that use them. Expected sizes are mostly loose bounds or multiples of
 * the font's own line height, so small differences in glyph metrics do not break them. Drawing is
 * judged by counting pixels of a snapshot. Each test builds its own objects; only the sample
 * sentence is shared.
 */
#include <gtest/gtest.h>

#include "ui/UiTestSupport.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Label.h"
#include "platform/graphics/TextLayout.h"

namespace {

using namespace ui;
using uitest::ARGB;

// Must stay wider than 400 points at size 14: cut into lines of 120 that needs at least four,
// which the wrapping test relies on.
const char* const kLong = "Server selection lists the configured servers and the demonstration servers";

TEST(TextLayout, BrandFontNamesMapToAnInstalledFamily) {
    EXPECT_EQ(Font::fontWithName("brand", 16), (Font{"DejaVu Sans", 16, false}));
    EXPECT_EQ(Font::fontWithName("brand-heavy", 16), (Font{"DejaVu Sans", 16, true}));
    EXPECT_EQ(Font::fontWithName("Liberation Sans", 12).family, "Liberation Sans");
    // Both faces measure the same string, so a heavy name that fell back to the regular face would
    // give equal widths and fail.
    double regular = Font::fontWithName("brand", 16).sizeOfText("Set Default Server").width;
    double heavy = Font::fontWithName("brand-heavy", 16).sizeOfText("Set Default Server").width;
    EXPECT_GT(regular, 100);
    EXPECT_GT(heavy, regular) << "the heavy face is wider";
    EXPECT_GT(Font::systemFont(20).lineHeight(), Font::systemFont(10).lineHeight());
}

TEST(TextLayout, TextWrapsToAWidthAndIsCutWithAnEllipsisAtTheLineLimit) {
    Font font = Font::systemFont(14);
    TextLayout one(kLong, font);
    // Taken before any width is set, so this is the unwrapped length.
    double natural = one.size().width;
    EXPECT_EQ(one.lineCount(), 1);

    TextLayout wrapped(kLong, font);
    wrapped.setWidth(120);
    EXPECT_GT(wrapped.lineCount(), 3);
    EXPECT_LE(wrapped.size().width, 120);
    EXPECT_FALSE(wrapped.isTruncated());

    TextLayout limited(kLong, font);
    limited.setWidth(120);
    limited.setMaximumNumberOfLines(2);
    EXPECT_TRUE(limited.isTruncated());
    EXPECT_NEAR(limited.size().height, 2 * font.lineHeight(), 2);

    TextLayout tail(kLong, font);
    // This mode alone holds the text to one line; no line limit is set here.
    tail.setLineBreakMode(LineBreakMode::TruncateTail);
    tail.setWidth(120);
    EXPECT_EQ(tail.lineCount(), 1);
    EXPECT_TRUE(tail.isTruncated());
    EXPECT_LE(tail.size().width, 120);
    EXPECT_GT(natural, 400);
}

TEST(TextLayout, BrokenUTF8IsReplacedNotPassedOn) {
    std::string broken = "Caf\xC3";      // cut in the middle of a character
    broken += "\xFF\xFE end";            // bytes that never start one
    TextLayout layout(broken, Font::systemFont(14));
    EXPECT_GT(layout.size().width, 20);
    EXPECT_EQ(layout.lineCount(), 1);
    auto label = Label::create({0, 0, 200, 20});
    label->setText(broken);
    auto context = BitmapContext::create({200, 20});
    label->drawRect(label->bounds(), *context);  // draws without complaint
}

TEST(TextLayout, LabelsMeasureWrapTruncateAndDrawTheirShadow) {
    auto label = Label::create({0, 0, 100, 40});
    label->setText(kLong);
    label->setFont(Font::systemFont(12));
    EXPECT_TRUE(label->isTruncated()) << "one line in 100 points";
    // Zero lifts the limit on lines, so the text may wrap.
    label->setNumberOfLines(0);
    Size wrapped = label->sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 3 * Font::systemFont(12).lineHeight() - 1);
    // The frame is exactly the measured size, so measuring and layout must agree or the last line
    // would be cut.
    label->setFrame({{0, 0}, wrapped});
    EXPECT_FALSE(label->isTruncated());

    // White text with a black shadow one point down and right, on a clear background: both show.
    auto title = Label::create({0, 0, 120, 30});
    title->setText("W");
    title->setFont(Font::boldSystemFont(24));
    title->setTextColor(Color::whiteColor());
    title->setShadowColor(Color::black());
    title->setShadowOffset({2, 2});
    title->setTextAlignment(TextAlignment::Center);
    auto picture = title->snapshotImage(1);
    // Red alone separates white from black, and the alpha floor skips faint edge pixels.
    int white = uitest::countPixels(*picture, {0, 0, 120, 30}, [](ARGB p) { return p.a > 200 && p.r > 200; });
    int black = uitest::countPixels(*picture, {0, 0, 120, 30}, [](ARGB p) { return p.a > 200 && p.r < 50; });
    EXPECT_GT(white, 30);
    EXPECT_GT(black, 10) << "the shadow peeks out below the right of the glyph";
    // A centred glyph up to 40 wide starts at (120 - 40) / 2 = 40 or later, leaving this strip
    // empty.
    int left = uitest::countPixels(*picture, {0, 0, 40, 30}, [](ARGB p) { return p.a > 0; });
    EXPECT_EQ(left, 0) << "centred";
}

}  // namespace
