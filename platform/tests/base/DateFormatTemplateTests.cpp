/*
 * Checks that a template, which names only fields and their widths, becomes a pattern with the
 * locale's order and separators, and that time styles follow the locale too. The second test pins
 * the current locale, which is shared state, and ends by clearing it so that the environment
 * decides again.
 */
#include <gtest/gtest.h>

#include "platform/base/DateFormatter.h"
#include "platform/base/Locale.h"

namespace {

TEST(DateFormatTemplate, FieldsFollowTheLocalesOrderWithTheTemplatesWidths) {
    struct Case {
        std::string templ;
        std::string locale;
        std::string pattern;
    };
    // Widths come from the template and order from the locale: "yyMd" gives "M/d/yy". A field the
    // template leaves out takes its separator with it, as in "MM/dd".
    const Case cases[] = {
        {"yyyyMMdd", "C", "MM/dd/yyyy"},
        {"yyyyMMdd", "POSIX", "MM/dd/yyyy"},
        {"yyMd", "C", "M/d/yy"},
        {"MMdd", "C", "MM/dd"},
        {"yyyy", "C", "yyyy"},
        {"yyyyMMdd", "xx_NOWHERE", "MM/dd/yyyy"},  // a locale the system lacks: the POSIX order
        // Whatever locales the C library has installed.
        {"yyyyMMdd", "de_DE", "dd.MM.yyyy"},
        {"yyyyMMdd", "en_GB", "dd/MM/yyyy"},
        {"yyyyMMdd", "ja_JP", "yyyy/MM/dd"},
        {"yyyyMMdd", "th_TH", "dd/MM/yyyy"},  // Gregorian, not the Buddhist era
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::DateFormatter::dateFormatFromTemplate(c.templ, 0, c.locale), c.pattern)
            << c.templ << " in " << c.locale;
}

TEST(DateFormatTemplate, TheCurrentLocaleIsPinnedOrTakenFromTheEnvironment) {
    base::Locale::setCurrentLocaleIdentifier("de_DE");
    EXPECT_EQ(base::Locale::currentLocaleIdentifier(), "de_DE");
    EXPECT_EQ(base::DateFormatter::dateFormatFromTemplate("yyyyMMdd", 0), "dd.MM.yyyy");
    auto formatter = base::DateFormatter::create();
    formatter->setTimeStyle(base::DateFormatterStyle::Short);
    EXPECT_EQ(formatter->dateFormat(), "HH:mm");
    // Parsing and formatting both use the local zone, so 07:05 comes back whatever zone the
    // machine is in.
    EXPECT_EQ(formatter->stringFromDate(*base::DateFormatter::create("HHmm")->dateFromString("0705")), "07:05");
    // No date style was set either, so the pattern becomes empty.
    formatter->setTimeStyle(base::DateFormatterStyle::None);
    EXPECT_EQ(formatter->dateFormat(), "");

    base::Locale::setCurrentLocaleIdentifier("");
    // The value depends on the machine, so only its presence is checked; the checks after it name
    // their locale.
    EXPECT_FALSE(base::Locale::currentLocaleIdentifier().empty());
    EXPECT_EQ(base::Locale::timePattern(base::DateFormatterStyle::Short, "en_GB"), "HH:mm");
    EXPECT_EQ(base::Locale::timePattern(base::DateFormatterStyle::Medium, "de_DE"), "HH:mm:ss");
}

}  // namespace
