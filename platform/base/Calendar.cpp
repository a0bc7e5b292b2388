/*
 * Converts between moments and wall-clock fields in one time zone, and moves dates by days or
 * months on that clock. The moving methods split a date with components(), change the fields and
 * rebuild it with dateFromComponents(), carrying the fraction of a second separately because the
 * fields hold whole seconds. The local zone goes through localtime_r and mktime; a fixed zone goes
 * through the UTC functions with its offset applied by hand.
 */
#include "platform/base/Calendar.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace base {

namespace {

// Rounds towards minus infinity, where plain division rounds towards zero: -1 by 12 gives -1, not
// 0. Month arithmetic needs this for years before 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::shared_ptr<Calendar> Calendar::currentCalendar() { return create(TimeZone::local()); }

std::shared_ptr<Calendar> Calendar::create(TimeZone zone) { return std::shared_ptr<Calendar>(new Calendar(zone)); }

int Calendar::daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

DateComponents Calendar::components(Date date) const {
    // floor, not a cast, puts moments before 1970 in the right second: -0.5 belongs to second -1,
    // which is 23:59:59 of the day before.
    auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970));
    std::tm tm{};
    if (_zone.isLocal()) {
        localtime_r(&seconds, &tm);
    } else {
        std::time_t shifted = seconds + _zone.secondsFromGMT(date);
        gmtime_r(&shifted, &tm);
    }
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Date Calendar::dateFromComponents(const DateComponents& c) const {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // Leaves it to mktime to work out whether daylight saving applies at that wall time.
    tm.tm_isdst = -1;
    if (_zone.isLocal()) return {static_cast<double>(std::mktime(&tm))};
    std::time_t utc = timegm(&tm);
    return {static_cast<double>(utc - _zone.secondsFromGMT({static_cast<double>(utc)}))};
}

Date Calendar::dateByAddingDays(std::int64_t days, Date date) const {
    double fraction = date.timeIntervalSince1970 - std::floor(date.timeIntervalSince1970);
    DateComponents c = components(date);
    c.day += static_cast<int>(days);
    return {dateFromComponents(c).timeIntervalSince1970 + fraction};
}

Date Calendar::dateByAddingMonths(std::int64_t months, Date date) const {
    double fraction = date.timeIntervalSince1970 - std::floor(date.timeIntervalSince1970);
    DateComponents c = components(date);
    // Counts months from year 0. For 31 March 2023 less one month: 2023 * 12 + 2 - 1 = 24277,
    // which splits into year 2023 and month 2; the day is then clamped from 31 to 28.
    std::int64_t index = static_cast<std::int64_t>(c.year) * 12 + (c.month - 1) + months;
    c.year = static_cast<int>(floorDiv(index, 12));
    c.month = static_cast<int>(index - static_cast<std::int64_t>(c.year) * 12) + 1;
    c.day = std::min(c.day, daysInMonth(c.year, c.month));
    return {dateFromComponents(c).timeIntervalSince1970 + fraction};
}

}  // namespace base
