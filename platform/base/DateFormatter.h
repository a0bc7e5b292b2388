#pragma once
// Dates to and from text by Unicode date patterns ("yyyy-MM-dd HH:mm:ss,SSS", "yyyy-MM-dd'T'HH:mm:ssZZ"), with
// English (en_US_POSIX) names, in the local time zone, UTC or a fixed offset.
//
// Pattern letters: y (yy: two digits), M (MM, MMM "Jan", MMMM "January"), d, H, h, K, k, m, s, S (fraction of a
// second, truncated), a ("AM"/"PM"), E (EEE "Mon", EEEE "Monday"), Z (Z-ZZZ "+0100", ZZZZ "GMT+01:00", ZZZZZ
// "+01:00" or "Z"). Text in single quotes is literal ('' is a quote); other letters are kept as they are.
// Parsing is strict: the whole text must follow the pattern and name a real date; a zone in the text overrides
// the formatter's. A formatter may be used from several threads while nobody changes it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Locale.h"
#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {

class TimeZone {
public:
    static TimeZone local() { return TimeZone(true, 0); }
    static TimeZone utc() { return TimeZone(false, 0); }
    static TimeZone withSecondsFromGMT(int seconds) { return TimeZone(false, seconds); }

    bool isLocal() const { return _local; }
    // The offset from UTC at that date (the local zone's depends on the date).
    int secondsFromGMT(Date date) const;
    bool operator==(const TimeZone&) const = default;

private:
    TimeZone(bool local, int offset) : _local(local), _offset(offset) {}
    bool _local;
    int _offset;
};

class DateFormatter : public Object {
public:
    // Local time zone, locale "en_US_POSIX", empty pattern.
    static std::shared_ptr<DateFormatter> create();
    static std::shared_ptr<DateFormatter> create(const std::string& pattern, TimeZone zone = TimeZone::local());

    void setDateFormat(const std::string& pattern);
    const std::string& dateFormat() const { return _pattern; }
    void setTimeZone(TimeZone zone) { _zone = zone; }
    TimeZone timeZone() const { return _zone; }
    // Kept for callers that ask; names are always English.
    void setLocale(const std::string& identifier) { _locale = identifier; }
    const std::string& locale() const { return _locale; }

    // The pattern the conventions of a locale give for the fields that a template names (template "yyyyMMdd" ->
    // "MM/dd/yyyy" in the POSIX locale, "dd.MM.yyyy" in a German one), from ICU's locale data (base::Locale). No
    // options are defined (pass 0). An empty identifier is the current locale; a language that ICU does not know
    // gives the POSIX order.
    static std::string dateFormatFromTemplate(const std::string& templ, unsigned options,
                                              const std::string& localeIdentifier = {});

    // The pattern of the current locale's time style (the date is left out); None leaves the pattern empty.
    void setTimeStyle(DateFormatterStyle style) { setDateFormat(Locale::timePattern(style)); }
    // The pattern of the current locale's date style (the time is left out); None leaves the pattern empty.
    void setDateStyle(DateFormatterStyle style) { setDateFormat(Locale::datePattern(style)); }

    std::string stringFromDate(Date date) const;
    std::optional<Date> dateFromString(std::string_view text) const;

    struct Token {
        char letter;        // 0 for literal text
        std::size_t count;  // repetitions of the letter
        std::string text;   // the literal
    };

private:
    DateFormatter() = default;

    std::string _pattern;
    std::vector<Token> _tokens;
    TimeZone _zone = TimeZone::local();
    std::string _locale = "en_US_POSIX";
};

}  // namespace base
