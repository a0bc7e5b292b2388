/*
 * Formats and parses dates through one shared formatter, so both directions agree on pattern,
 * locale and time zone.
 */
#include "Zentile/Utility/InvariantDates.h"

#include <memory>

#include "platform/base/DateFormatter.h"

namespace zentile {

namespace {

const base::DateFormatter& invariantFormatter() {
    static const auto* formatter = [] {
        // The heap-held pointer is never deleted, so the formatter stays usable even while other
        // statics are destroyed at exit.
        auto* f = new std::shared_ptr<base::DateFormatter>(
            base::DateFormatter::create(kInvariantDateFormat, base::TimeZone::local()));
        (*f)->setLocale("en_US_POSIX");
        return f;
    }();
    return **formatter;
}

}  // namespace

std::optional<base::Date> dateWithInvariantFormatString(std::string_view text) {
    return invariantFormatter().dateFromString(text);
}

std::string stringWithInvariantFormat(const base::Date& date) { return invariantFormatter().stringFromDate(date); }

}  // namespace zentile
