// The device calendar's day and month arithmetic on the wall clock of its zone, and the locale's long date style.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/Calendar.h"
#include "platform/base/DateFormatter.h"
#include "platform/base/Locale.h"

namespace {

using base::Calendar;
using base::Date;
using base::DateFormatter;
using base::TimeZone;

// Switches the process to another time zone for one scope. The C library sees a changed TZ only
// through tzset, hence the call after each change, and local times must be made and read while the
// object lives.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        if (const char* saved = std::getenv("TZ")) _saved = saved;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (_saved.empty())
            unsetenv("TZ");
        else
            setenv("TZ", _saved.c_str(), 1);
        tzset();
    }

private:
    std::string _saved;
};

// No zone is passed, so the result follows the TZ in force at the call.
std::string local(Date date) { return DateFormatter::create("yyyy-MM-dd HH:mm:ss.SSS")->stringFromDate(date); }

// The result is dereferenced unchecked, so the text must fit the pattern down to the milliseconds.
Date localDate(const std::string& text) { return *DateFormatter::create("yyyy-MM-dd HH:mm:ss.SSS")->dateFromString(text); }

// Every case moves by days or by months, not both: a nonzero month count selects the month path,
// and otherwise the days are used. The time of day must stay the same on the wall clock, even
// where the elapsed time is not a multiple of 24 hours.
TEST(Calendar, MovesByDaysAndMonthsOnTheLocalWallClockKeepingTheTimeOfDay) {
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");  // daylight saving from 29 March 2026
    auto calendar = Calendar::currentCalendar();
    const struct {
        const char* from;
        int days;
        int months;
        const char* expected;
    } cases[] = {
        {"2026-03-31 10:30:00.250", -1, 0, "2026-03-30 10:30:00.250"},
        {"2026-03-29 12:00:00.000", -1, 0, "2026-03-28 12:00:00.000"},  // 23 hours back: across the change
        {"2026-03-01 08:00:00.000", -1, 0, "2026-02-28 08:00:00.000"},
        {"2026-01-01 00:00:00.000", -13, 0, "2025-12-19 00:00:00.000"},
        {"2026-03-31 10:30:00.000", 0, -1, "2026-02-28 10:30:00.000"},  // clamped to the month's end
        {"2024-03-31 10:30:00.000", 0, -1, "2024-02-29 10:30:00.000"},  // a leap year
        {"2026-03-31 23:59:59.000", 0, -6, "2025-09-30 23:59:59.000"},
        {"2026-01-15 09:00:00.000", 0, -1, "2025-12-15 09:00:00.000"},  // into the year before
        {"2025-11-30 09:00:00.000", 0, 3, "2026-02-28 09:00:00.000"},
    };
    for (const auto& c : cases) {
        Date from = localDate(c.from);
        Date moved = c.months ? calendar->dateByAddingMonths(c.months, from) : calendar->dateByAddingDays(c.days, from);
        EXPECT_EQ(local(moved), c.expected) << c.from << " by " << c.days << "d " << c.months << "m";
    }
    // Noon on 29 March is 10:00 UTC in summer time and noon on 28 March is 11:00 UTC in winter
    // time, so one calendar day is 23 hours here. Subtracting 86400 seconds would land on 11:00
    // local time.
    EXPECT_DOUBLE_EQ(localDate("2026-03-29 12:00:00.000").timeIntervalSince1970 -
                         calendar->dateByAddingDays(-1, localDate("2026-03-29 12:00:00.000")).timeIntervalSince1970,
                     23 * 3600);
}

TEST(Calendar, AFixedZoneCountsItsOwnDaysNotTheLocalOnes) {
    // The sign in a POSIX zone is reversed: this one lies five hours west of UTC.
    ScopedTimeZone zone("XYZ+5");
    auto tokyo = Calendar::create(TimeZone::withSecondsFromGMT(9 * 3600));
    Date utcEvening{1774994400};  // 2026-03-31 22:00 UTC: 1 April in the fixed zone, 31 March locally
    auto day = DateFormatter::create("yyyy-MM-dd HH:mm", TimeZone::withSecondsFromGMT(9 * 3600));
    // One instant gives two results. At nine hours east it is 1 April 07:00, and a month back is 1
    // March 07:00. Locally it is 31 March 17:00, and since February 2026 has no 31st, the day is
    // clamped to the 28th.
    EXPECT_EQ(day->stringFromDate(tokyo->dateByAddingMonths(-1, utcEvening)), "2026-03-01 07:00");
    EXPECT_EQ(local(Calendar::currentCalendar()->dateByAddingMonths(-1, utcEvening)), "2026-02-28 17:00:00.000");
}

TEST(Locale, LongDateStyleFollowsTheLocale) {
    EXPECT_EQ(base::Locale::datePattern(base::DateFormatterStyle::Long, "en_US"), "MMMM d, y");
    EXPECT_EQ(base::Locale::datePattern(base::DateFormatterStyle::Long, "de_DE"), "d. MMMM y");
    EXPECT_EQ(base::Locale::datePattern(base::DateFormatterStyle::None, "en_US"), "");
    base::Locale::setCurrentLocaleIdentifier("en_US");
    auto formatter = DateFormatter::create();
    // The instant is 22:00 UTC on 31 March, so a local zone two or more hours east would print
    // April 1.
    formatter->setTimeZone(TimeZone::utc());
    formatter->setDateStyle(base::DateFormatterStyle::Long);
    EXPECT_EQ(formatter->stringFromDate(Date{1774994400}), "March 31, 2026");
    // The pinned locale is shared state, so it is cleared for the tests that follow.
    base::Locale::setCurrentLocaleIdentifier("");
}

}  // namespace
