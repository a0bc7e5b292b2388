#pragma once
// The device's calendar: Gregorian, in a time zone (the device's local zone unless one is given). It moves dates
// by whole days or whole calendar months on the wall clock of its zone, keeping the time of day: one day back
// from 10:30 is 10:30 of the day before, also across a change of daylight saving; one month back from 31 March
// is the same time on the last day of February (a day past the end of the target month is clamped to its last
// day). A wall time that does not exist in the local zone (skipped by daylight saving) comes out as the C
// library's mktime resolves it.
//
// Immutable once made, so it may be used from any thread.
#include <cstdint>
#include <memory>

#include "platform/base/DateFormatter.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {

struct DateComponents {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class Calendar : public Object {
public:
    // Gregorian in the local time zone, read anew at each use (the zone follows TZ).
    static std::shared_ptr<Calendar> currentCalendar();
    static std::shared_ptr<Calendar> create(TimeZone zone);

    TimeZone timeZone() const { return _zone; }

    Date dateByAddingDays(std::int64_t days, Date date) const;
    Date dateByAddingMonths(std::int64_t months, Date date) const;
    // The wall-clock fields of the date in the calendar's zone (whole seconds).
    DateComponents components(Date date) const;
    // The moment of those wall-clock fields in the calendar's zone; out-of-range fields carry over.
    Date dateFromComponents(const DateComponents& components) const;
    static int daysInMonth(int year, int month);

private:
    explicit Calendar(TimeZone zone) : _zone(zone) {}

    TimeZone _zone;
};

}  // namespace base
