#include <gtest/gtest.h>

#include "Foundation/NSArray+TOVExtensions.h"
#include "Foundation/NSDateFormatter+TOVExtension.h"
#include "Foundation/NSError+TOVExtension.h"
#include "Foundation/NSObject+TOVKeyValueCoding.h"
#include "Foundation/NSString+Orvix.h"
#include "Foundation/OrvixLocalizedStringUtil.h"
#include "Foundation/TOVEmailFormatter.h"
#include "Foundation/UIView+TOVExtensions.h"
#include "Foundation/ZTGuid+Orvix.h"
#include "base/Bundle.h"
#include "support/ScopedAppBundle.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/View.h"

namespace {

using orvixtest::ScopedAppBundle;

TEST(HexadecimalText, PairsBecomeBytes) {
    struct Case {
        std::string text;
        std::optional<std::vector<std::uint8_t>> bytes;
    };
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
        ASSERT_EQ(data.has_value(), c.bytes.has_value()) << c.text;
        if (data) {
            EXPECT_EQ(data->vector(), *c.bytes) << c.text;
        }
    }
}

TEST(ListMapping, KeepsOrderAndLength) {
    std::vector<int> numbers{3, 1, 2};
    EXPECT_EQ(tov_mapWithBlock(numbers, [](int n) { return std::to_string(n * 10); }),
              (std::vector<std::string>{"30", "10", "20"}));
    EXPECT_TRUE(tov_mapWithBlock(std::vector<int>{}, [](int n) { return n; }).empty());
}

TEST(ShortDateFormat, IsTheLocalesNumericDateWithAFourDigitYear) {
    std::string format = tov_localizedShortDateFormat();
    for (const char* field : {"yyyy", "MM", "dd"}) EXPECT_NE(format.find(field), std::string::npos) << format;
    auto formatter = tov_localizedShortDateFormatter();
    EXPECT_EQ(formatter->dateFormat(), format);
    formatter->setTimeZone(base::TimeZone::utc());
    std::string text = formatter->stringFromDate(base::Date{1704153600});  // 2024-01-02
    for (const char* part : {"2024", "01", "02"}) EXPECT_NE(text.find(part), std::string::npos) << text;
}

TEST(ErrorHelpers, ErrorCarriesOnlyItsText) {
    auto error = tovErrorWithDomain("com.example", 7, "Something failed");
    EXPECT_EQ(error.domain, "com.example");
    EXPECT_EQ(error.code, 7);
    EXPECT_EQ(error.localizedDescription, "Something failed");
    EXPECT_EQ(error.userInfo, (base::Dictionary{{base::NSLocalizedDescriptionKey, "Something failed"}}));
}

class Field : public base::Object {};

TEST(NonEmptyTextValidation, TrimsBlanksAndRefusesEmptiness) {
    Field field;
    struct Case {
        base::Value value;
        bool valid;
        base::Value after;
    };
    const Case cases[] = {
        {"  \tServer One \t ", true, "Server One"},
        {"name", true, "name"},
        {" a b ", true, "a b"},
        {"  \t ", false, "  \t "},
        {"", false, ""},
        {nullptr, false, nullptr},
        {"\nline\n", true, "\nline\n"},  // only blanks and tabs are trimmed
    };
    for (const auto& c : cases) {
        base::Value value = c.value;
        base::Error error;
        EXPECT_EQ(tovValidateNonEmptyString(field, &value, &error, "Please enter a name"), c.valid) << c.value.description();
        EXPECT_EQ(value, c.after);
        if (!c.valid) {
            EXPECT_EQ(error.domain, TOVKeyValueCodingErrorDomain);
            EXPECT_EQ(error.code, 0);
            EXPECT_EQ(error.localizedDescription, "Please enter a name");
        }
        base::Value again = c.value;
        EXPECT_EQ(tovValidateNonEmptyString(field, &again, nullptr, "m"), c.valid);
    }
    // Faults of the caller are reported and refused.
    EXPECT_FALSE(tovValidateNonEmptyString(field, nullptr, nullptr, "m"));
    base::Value number(5);
    EXPECT_FALSE(tovValidateNonEmptyString(field, &number, nullptr, "m"));
    EXPECT_EQ(number, base::Value(5));
}

TEST(SafeGuid, ParsesOrFallsBackWithoutRaising) {
    const std::string text = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
    auto fallback = ZTGuid::createGuid();
    auto parsed = safeGuidWithString(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->stringValue(), text);
    EXPECT_EQ(safeGuidWithString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9")->stringValue(), text);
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
    const std::string expected =
        "Failed to connect to: https://server/zentile\n\nPlease check:\n1. You have Wi-Fi or 3G enabled\n"
        "2. Server settings are correct (timed out %@)";
    EXPECT_EQ(OrvixLocalizedStringUtil::localizedStringForUrl("https://server/zentile", " (timed out %@)"), expected);

    // A translation may reorder the two texts.
    base::Bundle::setPreferredLanguage("de");
    bundle.write("de.lproj/Localizable.strings",
                 "\"Failed to connect to: %@\\n\\nPlease check:\\n1. You have Wi-Fi or 3G enabled\\n2. Server settings "
                 "are correct%@\" = \"Keine Verbindung%2$@ zu %1$@ (100%%)\";");
    base::Bundle::setMainBundlePath(bundle.path());
    EXPECT_EQ(OrvixLocalizedStringUtil::localizedStringForUrl("https://s", ": Zeit"), "Keine Verbindung: Zeit zu https://s (100%)");
    base::Bundle::setPreferredLanguage("");
}

TEST(EmailFormatter, AcceptsWholeAddressesOnly) {
    ScopedAppBundle bundle;
    auto formatter = TOVEmailFormatter::create();
    ASSERT_TRUE(formatter->regex());
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"jane.doe@hospital.org", true},
        {"Jane.Doe+scans@RADIOLOGY.EXAMPLE.COM", true},
        {"a_b%c-d@sub-domain.example.museum", true},
        {"jane@example.c", false},
        {"jane@example", false},
        {"@example.org", false},
        {"jane@@example.org", false},
        {"jane doe@example.org", false},
        {"jane@example.org trailing", false},
        {"jane@example.org\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        base::Value object("previous");
        std::string error;
        EXPECT_EQ(formatter->getObjectValue(&object, c.text, &error), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(object, base::Value(c.text));
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_TRUE(object.isNull());
            EXPECT_EQ(error, "Email address is invalid.");
        }
        EXPECT_EQ(formatter->getObjectValue(&object, c.text, nullptr), c.valid);
    }
    EXPECT_FALSE(formatter->getObjectValue(nullptr, "jane@example.org", nullptr));
    EXPECT_EQ(formatter->stringForObjectValue("anything"), base::Value("anything"));
}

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
    EXPECT_EQ(image->pixelAt(5, 5), 0xFFFF0000u);
    EXPECT_EQ(image->pixelAt(30, 5), 0xFF0000FFu);

    EXPECT_EQ(screenshotOfView(*ui::View::create(ui::Rect(0, 0, 0, 10))), nullptr);
}

}  // namespace
