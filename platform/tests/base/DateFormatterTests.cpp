/*
 * Checks that dates are written by pattern and read back: number fields, names, quoted text, zone
 * forms, and refusal of text that does not fit. The writing tests start from one instant with a
 * fraction of a second. Formatters get a fixed zone so that results do not depend on the machine,
 * except in the local zone test, which changes TZ for the process and then restores it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/base/DateFormatter.h"

namespace {

using base::Date;
using base::DateFormatter;
using base::TimeZone;

// 2021-03-04 05:06:07.123 UTC
constexpr double sample = 1614834367.123;

// Milliseconds are cut, not rounded: .1239 still prints 123. Before 1970 the split goes downwards,
// so -0.5 is second -1 plus 500 ms and prints 23:59:59,500 rather than a negative fraction.
TEST(DateFormatter, FormatsTheLogPatternWithTruncatedMilliseconds) {
    auto f = DateFormatter::create("yyyy-MM-dd HH:mm:ss,SSS", TimeZone::utc());
    EXPECT_EQ(f->stringFromDate(Date{sample}), "2021-03-04 05:06:07,123");
    EXPECT_EQ(f->stringFromDate(Date{sample + 0.0009}), "2021-03-04 05:06:07,123");
    EXPECT_EQ(f->stringFromDate(Date{-0.5}), "1969-12-31 23:59:59,500");
    EXPECT_EQ(f->locale(), "en_US_POSIX");
}

TEST(DateFormatter, WritesZonesAndNames) {
    struct Case {
        const char* pattern;
        int offset;
        const char* expected;
    };
    // Offsets are in seconds: 5400 is +0130 and turns 05:06 into 06:36, while 43200 gives 17:06
    // and so "05" with PM. Quotes keep the letters of 'at' from being read as fields, and a
    // doubled quote inside them prints one apostrophe. Five Zs print a bare Z at offset zero.
    const Case cases[] = {
        {"yyyy-MM-dd'T'HH:mm:ssZZ", 0, "2021-03-04T05:06:07+0000"},
        {"yyyy-MM-dd'T'HH:mm:ssZZ", 5400, "2021-03-04T06:36:07+0130"},
        {"yyyy-MM-dd'T'HH:mm:ssZZ", -18000, "2021-03-04T00:06:07-0500"},
        {"yyyy-MM-dd'T'HH:mm:ssZZZZZ", 0, "2021-03-04T05:06:07Z"},
        {"ZZZZ|ZZZZZ", 3600, "GMT+01:00|+01:00"},
        {"EEE, d MMM yy h:mm a", 0, "Thu, 4 Mar 21 5:06 AM"},
        {"EEEE MMMM dd 'at' hh 'o''clock' a", 43200, "Thursday March 04 at 05 o'clock PM"},
        {"yyyyMMdd", 0, "20210304"},
    };
    for (const auto& c : cases) {
        auto f = DateFormatter::create(c.pattern, TimeZone::withSecondsFromGMT(c.offset));
        EXPECT_EQ(f->stringFromDate(Date{sample}), c.expected) << c.pattern;
    }
}

TEST(DateFormatter, UsesTheLocalTimeZone) {
    std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    setenv("TZ", "XYZ-2", 1);  // two hours east of UTC, no daylight saving
    tzset();
    auto f = DateFormatter::create("yyyy-MM-dd HH:mm:ss,SSS ZZ");
    EXPECT_EQ(f->stringFromDate(Date{sample}), "2021-03-04 07:06:07,123 +0200");
    // The text names no zone and is read as local: 07:06:07 two hours east is 05:06:07 UTC, the
    // sample's whole second.
    auto parsed = DateFormatter::create("yyyy-MM-dd HH:mm:ss")->dateFromString("2021-03-04 07:06:07");
    ASSERT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(parsed->timeIntervalSince1970, 1614834367);
    if (saved.empty())
        unsetenv("TZ");
    else
        setenv("TZ", saved.c_str(), 1);
    tzset();
}

TEST(DateFormatter, ReadsWhatItWritesAndZonesInTheText) {
    auto invariant = DateFormatter::create("yyyy-MM-dd'T'HH:mm:ssZZ", TimeZone::withSecondsFromGMT(3600));
    auto text = invariant->stringFromDate(Date{1614834367});
    EXPECT_EQ(invariant->dateFromString(text), (Date{1614834367}));
    // An offset in the text wins over the formatter's own zone, which is one hour east: all three
    // texts name the same instant.
    for (const char* zoned : {"2021-03-04T05:06:07Z", "2021-03-04T06:06:07+01:00", "2021-03-04T00:06:07-0500"})
        EXPECT_EQ(invariant->dateFromString(zoned), (Date{1614834367})) << zoned;

    auto log = DateFormatter::create("yyyy-MM-dd HH:mm:ss,SSS", TimeZone::utc());
    auto back = log->dateFromString("2021-03-04 05:06:07,123");
    ASSERT_TRUE(back);
    // A double of this size has steps of about 2.4e-7 seconds, so the fraction is compared with a
    // tolerance.
    EXPECT_NEAR(back->timeIntervalSince1970, sample, 1e-6);
    // Fields missing from the pattern count as zero, giving midnight, 18367 seconds before the
    // sample's whole second.
    EXPECT_EQ(DateFormatter::create("yyyyMMdd", TimeZone::utc())->dateFromString("20210304"), (Date{1614816000}));
}

// Dates and times out of range are refused, not carried over: 30 February does not become 2 March.
// Text that stops early or runs on after the pattern fails as well.
TEST(DateFormatter, RefusesTextThatDoesNotFollowThePattern) {
    auto f = DateFormatter::create("yyyy-MM-dd'T'HH:mm:ssZZ", TimeZone::utc());
    for (const char* bad : {"", "2021-03-04", "2021-03-04T05:06:07", "2021-03-04T05:06:07+0000 trailing",
                            "2021-02-30T05:06:07+0000", "2021-13-04T05:06:07+0000", "2021-03-04T25:06:07+0000",
                            "2021/03/04T05:06:07+0000", "2021-03-04T05:06:07+2500", "abcd-03-04T05:06:07+0000"})
        EXPECT_FALSE(f->dateFromString(bad)) << bad;
}

}  // namespace
