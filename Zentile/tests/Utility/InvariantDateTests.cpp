/*
 * Checks the invariant date text in both directions, in a fixed zone with summer time so that two
 * different offsets appear. The zone is set once for the suite, then one test compares written
 * text and the other reads text back into seconds and closes with a round trip.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "Zentile/Utility/InvariantDates.h"

using namespace zentile;

namespace {

// The invariant form uses the device's zone; these tests fix it. The formatter is process-wide, so every test here
// runs in one zone.
class InvariantDate : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // Central European, without needing tzdata
        // setenv changes only the environment; tzset makes the C library read the zone from it.
        tzset();
    }
};

TEST_F(InvariantDate, WritesTheLocalTimeWithItsOffset) {
    EXPECT_STREQ(kInvariantDateFormat, "yyyy-MM-dd'T'HH:mm:ssZZ");
    struct Case {
        double seconds;
        const char* text;
    };
    // 1614834367 is 05:06:07 UTC, hence 06:06:07 in winter. The .9 is cut off, not rounded up to
    // :08.
    const Case cases[] = {
        {1614834367.9, "2021-03-04T06:06:07+0100"},  // winter; the fraction is not written
        {1625367967.0, "2021-07-04T05:06:07+0200"},  // summer
        {0.0, "1970-01-01T01:00:00+0100"},
    };
    for (const auto& c : cases) EXPECT_EQ(stringWithInvariantFormat(base::Date{c.seconds}), c.text) << c.seconds;
}

TEST_F(InvariantDate, ReadsItsOwnFormAndOtherOffsetsAndRejectsTheRest) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // The first three rows name one instant: 23:06:07 at -0600 is 05:06:07 UTC on the next day. A
    // missing offset or an impossible day such as 30 February gives no date.
    const Case cases[] = {
        {"2021-03-04T06:06:07+0100", 1614834367.0},
        {"2021-03-04T05:06:07+0000", 1614834367.0},
        {"2021-03-03T23:06:07-0600", 1614834367.0},
        {"2021-03-04 06:06:07+0100", std::nullopt},
        {"2021-03-04T06:06:07", std::nullopt},
        {"2021-02-30T06:06:07+0100", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto date = dateWithInvariantFormatString(c.text);
        ASSERT_EQ(date.has_value(), c.seconds.has_value());
        if (date) {
            EXPECT_DOUBLE_EQ(date->timeIntervalSince1970, *c.seconds);
        }
    }
    auto written = stringWithInvariantFormat(base::Date{1600000000});
    EXPECT_DOUBLE_EQ(dateWithInvariantFormatString(written)->timeIntervalSince1970, 1600000000);
}

}  // namespace
