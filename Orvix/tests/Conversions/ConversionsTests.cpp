/*
 * Checks the small conversion helpers: hexadecimal text to bytes, list mapping, the localized
 * short date, GUID parsing with a fallback, and the connection failure text. The tests are
 * independent of one another; only the last needs a bundle, to supply a translation.
 */
#include <gtest/gtest.h>

#include "Orvix/Conversions/HexText.h"
#include "Orvix/Conversions/ListMapping.h"
#include "Orvix/Conversions/OrvixLocalizedStringUtil.h"
#include "Orvix/Conversions/ShortDateFormat.h"
#include "Orvix/Conversions/ZTGuid+Orvix.h"
#include "platform/base/Bundle.h"
#include "support/ScopedAppBundle.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::ScopedAppBundle;

TEST(HexadecimalText, PairsBecomeBytes) {
    struct Case {
        std::string text;
        // nullopt means no data at all, which is distinct from data of length zero: "" gives the
        // first, "0x" the second.
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    // Digits are paired from the left, so "abc" is ab and c, that is 171 and 12. In "0X0a" the
    // first pair is read as 0 up to the X, and 0a follows as 10.
    const Case cases[] = {
        {"0x0aFF", std::vector<std::uint8_t>{10, 255}},
        {"abc", std::vector<std::uint8_t>{171, 12}},
        {"", std::nullopt},
        {"0x", std::vector<std::uint8_t>{}},
        {"0X0a", std::vector<std::uint8_t>{0, 10}},  // only a lower-case x starts the prefix
        {"zz1g", std::vector<std::uint8_t>{0, 1}},   // a non-digit ends the pair's number
        {"00ff7f80", std::vector<std::uint8_t>{0, 255, 127, 128}},
    };
    for (const auto& c : cases) {
        auto data = dataFromHexadecimalString(c.text);
        // Has to hold before the comparison below, which dereferences the expected bytes whenever
        // data came back.
        ASSERT_EQ(data.has_value(), c.bytes.has_value()) << c.text;
        if (data) {
            EXPECT_EQ(data->vector(), *c.bytes) << c.text;
        }
    }
}

TEST(ListMapping, KeepsOrderAndLength) {
    std::vector<int> numbers{3, 1, 2};
    // The input is unsorted and the result type differs from the element type, so sorting or a
    // fixed type would show.
    EXPECT_EQ(tov_mapWithBlock(numbers, [](int n) { return std::to_string(n * 10); }),
              (std::vector<std::string>{"30", "10", "20"}));
    EXPECT_TRUE(tov_mapWithBlock(std::vector<int>{}, [](int n) { return n; }).empty());
}

TEST(ShortDateFormat, IsTheLocalesNumericDateWithAFourDigitYear) {
    std::string format = tov_localizedShortDateFormat();
    // Order and separators depend on the locale, so only the presence of each field is checked.
    for (const char* field : {"yyyy", "MM", "dd"}) EXPECT_NE(format.find(field), std::string::npos) << format;
    auto formatter = tov_localizedShortDateFormatter();
    EXPECT_EQ(formatter->dateFormat(), format);
    // The date is midnight UTC, so in a time zone west of it the formatter would print 1 January
    // and the search for "02" could fail.
    formatter->setTimeZone(base::TimeZone::utc());
    std::string text = formatter->stringFromDate(base::Date{1704153600});  // 2024-01-02
    for (const char* part : {"2024", "01", "02"}) EXPECT_NE(text.find(part), std::string::npos) << text;
}

TEST(SafeGuid, ParsesOrFallsBackWithoutRaising) {
    const std::string text = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
    auto fallback = ZTGuid::createGuid();
    auto parsed = safeGuidWithString(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->stringValue(), text);
    // Upper-case input is accepted, but the GUID prints in lower case.
    EXPECT_EQ(safeGuidWithString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9")->stringValue(), text);
    // No text, an empty text, a GUID in braces and plain words are all refused in the same way:
    // null without a fallback, otherwise the fallback.
    for (const std::optional<std::string>& bad : {std::optional<std::string>(), std::optional<std::string>(""),
                                                  std::optional<std::string>("{" + text + "}"),
                                                  std::optional<std::string>("not-a-guid")}) {
        EXPECT_EQ(safeGuidWithString(bad), nullptr);
        EXPECT_EQ(safeGuidWithString(bad, fallback), fallback);
    }
    EXPECT_EQ(stringValueToUpper(*parsed, true), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    EXPECT_EQ(stringValueToUpper(*parsed, false), text);
}

TEST(ConnectionFailureText, FillsTheUrlAndTheMessage) {
    ScopedAppBundle bundle;
    // The %@ inside the message must come out unchanged, which shows that inserted text is not
    // itself treated as a format.
    const std::string expected =
        "Failed to connect to: https://server/zentile\n\nPlease check:\n1. You have Wi-Fi or 3G enabled\n"
        "2. Server settings are correct (timed out %@)";
    EXPECT_EQ(OrvixLocalizedStringUtil::localizedStringForUrl("https://server/zentile", " (timed out %@)"), expected);

    // A translation may reorder the two texts.
    base::Bundle::setPreferredLanguage("de");
    // The key has to equal the English format exactly, placeholders included, or the lookup finds
    // no translation. The numbered placeholders put the message, argument 2, before the URL,
    // argument 1, and %% prints a single percent sign.
    bundle.write("de.lproj/Localizable.strings",
                 "\"Failed to connect to: %@\\n\\nPlease check:\\n1. You have Wi-Fi or 3G enabled\\n2. Server settings "
                 "are correct%@\" = \"Keine Verbindung%2$@ zu %1$@ (100%%)\";");
    base::Bundle::setMainBundlePath(bundle.path());
    EXPECT_EQ(OrvixLocalizedStringUtil::localizedStringForUrl("https://s", ": Zeit"), "Keine Verbindung: Zeit zu https://s (100%)");
    base::Bundle::setPreferredLanguage("");
}

}  // namespace
