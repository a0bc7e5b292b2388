/*
 * Checks the colour value type through its text, packed and named forms. Tables of inputs go
 * through the parser or the name lookup, and the result is compared channel by channel or as one
 * ARGB number. Text or a name that gives no colour yields an empty optional, so absence is checked
 * apart from the channel values.
 */
#include <gtest/gtest.h>

#include "Zentile/Geometry/ZTColor.h"
#include "platform/base/Exception.h"

using namespace zentile;

namespace {

struct Channels {
    int a, r, g, b;
};

// The ASSERT ends only this helper, not the calling test, and keeps the lines after it from
// reading an empty optional.
void expectChannels(const std::optional<ZTColor>& c, Channels want) {
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->a(), want.a);
    EXPECT_EQ(c->r(), want.r);
    EXPECT_EQ(c->g(), want.g);
    EXPECT_EQ(c->b(), want.b);
}

TEST(ZTColor, TextFormDependsOnAlphaAndPackedFormsOrderTheChannels) {
    // Full alpha gives the short form with six digits; alpha 128, which is 0x80, gives eight
    // digits with alpha first.
    ZTColor red = ZTColor::colorWithRgb(255, 0, 0);
    EXPECT_EQ(red.colorString(), "#FF0000");
    ZTColor halfRed = ZTColor::colorWithArgb(128, 255, 0, 0);
    EXPECT_EQ(halfRed.colorString(), "#80FF0000");
    EXPECT_EQ(ZTColor::colorWithArgb(0x12, 0xAB, 0xCD, 0xEF).colorString(), "#12ABCDEF");
    EXPECT_EQ(ZTColor().colorString(), "#00000000");

    EXPECT_EQ(halfRed.uiColor(), ui::Color::rgba(1.0, 0.0, 0.0, 128 / 255.0));

    ZTColor c = ZTColor::colorWithArgb(0x11, 0x22, 0x33, 0x44);
    // The channels are 11, 22, 33 and 44 in the order a, r, g, b. ABGR keeps alpha on top and
    // swaps red and blue, hence 11 44 33 22.
    EXPECT_EQ(c.convertToArgb(), 0x11223344u);
    EXPECT_EQ(c.convertToAbgr(), 0x11443322u);
}

TEST(ZTColor, FromHexStringTable) {
    struct Case {
        std::optional<std::string> text;
        std::optional<Channels> want;  // nullopt: absent
    };
    const Channels red{255, 255, 0, 0};
    // The length that counts is in characters after the "#": six for three pairs, eight with alpha
    // first. The last row has seven bytes there but six characters, so it splits into éF, 0A and
    // 0B.
    const Case cases[] = {
        {"#ff8000", Channels{255, 255, 128, 0}},
        {"#FF8000", Channels{255, 255, 128, 0}},
        {"#80FF0000", Channels{128, 255, 0, 0}},
        {"#12345", red},  // a "#" text of another length is red, not absent
        {"#1234567890", red},
        {"#", red},
        {"FF0000", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"#GG0000", Channels{255, 0, 0, 0}},          // an unreadable pair leaves the channel alone
        {"#GGFF0000", Channels{255, 255, 0, 0}},      // ... which is 255 for alpha
        {"# F0A0B", Channels{255, 15, 10, 11}},       // a leading blank is skipped inside the pair
        {"#F 0A0B", Channels{255, 15, 10, 11}},       // reading stops at the blank
        {"#\xC3\xA9" "F0A0B", Channels{255, 0, 10, 11}},  // é is one character: the pair "éF" has no digit first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        auto color = ZTColor::fromHexString(c.text);
        if (!c.want) {
            EXPECT_FALSE(color.has_value());
        } else {
            expectChannels(color, *c.want);
        }
    }
}

TEST(ZTColor, TextFormRoundTripsForEveryAlpha) {
    // Steps of 17 give 16 alphas from 0 to 255, so both text lengths occur: alpha 17 gives
    // #11017FFE and alpha 255 gives #017FFE. The channel value 1 also needs its leading zero kept.
    for (int a = 0; a < 256; a += 17) {
        ZTColor c = ZTColor::colorWithArgb(static_cast<std::uint8_t>(a), 1, 0x7F, 0xFE);
        auto back = ZTColor::fromHexString(c.colorString());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c) << c.colorString();
    }
}

TEST(ZTColor, KnownColorTable) {
    struct Case {
        int index;
        const char* key;
        std::uint32_t argb;
    };
    const Case cases[] = {
        {0, "ZTKnownColorAliceBlue", 0xFFF0F8FF},  {2, "ZTKnownColorAqua", 0xFF00FFFF},
        {20, "ZTKnownColorCyan", 0xFF00FFFF},      {45, "ZTKnownColorFuchsia", 0xFFFF00FF},
        {79, "ZTKnownColorMagenta", 0xFFFF00FF},   {113, "ZTKnownColorRed", 0xFFFF0000},
        {133, "ZTKnownColorTransparent", 0x00FFFFFF}, {140, "ZTKnownColorYellowGreen", 0xFF9ACD32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ZTColor::convertKnownColorStringToEnum(c.key), c.index);
        EXPECT_EQ(ZTColor::fromKnownColor(c.index).convertToArgb(), c.argb);
        auto named = ZTColor::fromKnownName(c.key);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->convertToArgb(), c.argb);
    }
    EXPECT_EQ(ZTColor::fromKnownName("ZTKnownColorTransparent")->colorString(), "#00FFFFFF");
    // The two range names are keys as well and give the colours of the first entry, index 0, and
    // the last, index 140.
    EXPECT_EQ(ZTColor::fromKnownName("ZTKnownColorFirstColor")->convertToArgb(), 0xFFF0F8FFu);
    EXPECT_EQ(ZTColor::fromKnownName("ZTKnownColorLastColor")->convertToArgb(), 0xFF9ACD32u);

    // Every entry but Transparent is opaque, and entries are distinct positions even where values repeat.
    for (int i = ZTKnownColorFirstColor; i <= ZTKnownColorLastColor; ++i) {
        if (i == ZTKnownColorTransparent) continue;
        EXPECT_EQ(ZTColor::fromKnownColor(i).a(), 255) << i;
    }
    // Indices 2 and 20 share the value 0xFF00FFFF, so the positions differ while the colours
    // compare equal.
    EXPECT_NE(ZTKnownColorAqua, ZTKnownColorCyan);
    EXPECT_TRUE(ZTColor::isColorsEqual(ZTColor::fromKnownColor(ZTKnownColorAqua), ZTColor::fromKnownColor(ZTKnownColorCyan)));
}

TEST(ZTColor, OnlyExactNameKeysAreKnown) {
    const std::optional<std::string> unknown[] = {"Red", "#FF0000", "ztknowncolorred", "ZTKnownColor", "ZTKnownColorRed ",
                                                  "ZTKnownColorInvalid", std::nullopt};
    for (const auto& name : unknown) {
        SCOPED_TRACE(name.value_or("(absent)"));
        EXPECT_FALSE(ZTColor::fromKnownName(name).has_value());
    }
    // The invalid name has an enum value but no colour, and an unknown name converts to 141, one
    // past the last entry at 140.
    EXPECT_EQ(ZTColor::convertKnownColorStringToEnum("ZTKnownColorInvalid"), ZTKnownColorInvalid);
    EXPECT_EQ(ZTColor::convertKnownColorStringToEnum("Red"), 141);
}

TEST(ZTColor, FromKnownColorRejectsIndicesOutsideTheTable) {
    // The table runs from 0 to 140, so -1 and 141 are the nearest indices outside it.
    for (int bad : {-1, 141, 1000}) {
        try {
            ZTColor::fromKnownColor(bad);
            ADD_FAILURE() << bad;
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), "ArgumentException");
            EXPECT_EQ(e.reason(), "fromKnowColor: Invalid known color specified: " + std::to_string(bad));
        }
    }
}

TEST(ZTColor, EqualityIsByArgbWithAbsentAsZero) {
    ZTColor c = ZTColor::colorWithRgb(1, 2, 3);
    ZTColor other = c;
    other.setA(254);
    EXPECT_FALSE(ZTColor::isColorsEqual(c, other));
    EXPECT_TRUE(ZTColor::isColorsNotEqual(c, other));
    // An absent colour compares as ARGB 0, which is what a default ZTColor holds.
    EXPECT_TRUE(ZTColor::isColorsEqual(std::nullopt, ZTColor()));
    EXPECT_TRUE(ZTColor::isColorsEqual(std::nullopt, std::nullopt));
    EXPECT_FALSE(ZTColor::isColorsEqual(c, std::nullopt));
    EXPECT_TRUE(ZTColor::isValidColor(std::nullopt));
}

}  // namespace
