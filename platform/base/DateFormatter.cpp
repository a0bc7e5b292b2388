/*
 * Formats dates as text and parses them back, both driven by the same token list that tokenize()
 * makes from the pattern. Formatting goes from a Date through fieldsOf() to Fields, then writes
 * one piece per token. Parsing runs the other way: Parser fills Fields from the text, and
 * dateFromString() settles the 12-hour clock, checks ranges and turns the fields into a moment.
 * The pattern has to be set before either direction is of use, since without tokens the output is
 * empty and only empty text parses.
 */
#include "platform/base/DateFormatter.h"
#include "platform/base/TextValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>


namespace base {

namespace {

const char* const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const dayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The defaults describe Thursday 1 January 1970 at midnight UTC. Parsing starts from them, so
// parts absent from the pattern keep these values: a pattern of only hours and minutes gives a
// time on that day.
struct Fields {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::int64_t micros = 0;  // within the second
    int weekday = 4;          // 0 Sunday
    int offset = 0;           // seconds east of UTC
};

// Rounds down for negative values too, which keeps the remainder computed from it within 0 to b -
// 1 for a positive b.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The offset in force at that moment, daylight saving included, so it can differ between two dates
// in one zone.
int localOffset(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<int>(tm.tm_gmtoff);
}

Fields fieldsOf(Date date, const TimeZone& zone) {
    // Round to microseconds first, so 0.123 stored as 0.12299999 still shows 123 milliseconds.
    auto totalMicros = static_cast<std::int64_t>(std::llround(date.timeIntervalSince1970 * 1e6));
    // Before 1970 the fraction still counts upwards: -0.25 s is -250000 microseconds, which splits
    // into second -1 and 750000 microseconds.
    std::int64_t seconds = floorDiv(totalMicros, 1000000);
    Fields f;
    f.micros = totalMicros - seconds * 1000000;
    f.offset = zone.isLocal() ? localOffset(static_cast<std::time_t>(seconds)) : zone.secondsFromGMT(date);
    // Adding the offset and then breaking the sum down as UTC yields the wall clock of the zone,
    // by the same path for local and fixed zones.
    std::time_t shifted = static_cast<std::time_t>(seconds + f.offset);
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    f.year = tm.tm_year + 1900;
    f.month = tm.tm_mon + 1;
    f.day = tm.tm_mday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    f.weekday = tm.tm_wday;
    return f;
}

// The width counts digits only and the sign goes in front: -5 at width 2 gives "-05". Longer
// numbers are never cut.
std::string padded(std::int64_t value, std::size_t width) {
    bool negative = value < 0;
    std::string digits = std::to_string(negative ? -value : value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

// Takes the sign off first so that division works on the magnitude: -19800 gives 5 hours and 30
// minutes, hence "-0530". Seconds left over in an offset are dropped.
std::string offsetText(int offset, bool colon) {
    int magnitude = offset < 0 ? -offset : offset;
    std::string out = offset < 0 ? "-" : "+";
    out += padded(magnitude / 3600, 2);
    if (colon) out += ":";
    out += padded(magnitude % 3600 / 60, 2);
    return out;
}

// A token is either a run of one letter with its count, or literal text marked by letter 0.
// "yyyy-MM'T'HH" becomes y4, "-", M2, "T", H2. Neighbouring literals are merged into one token.
std::vector<DateFormatter::Token> tokenize(const std::string& pattern) {
    std::vector<DateFormatter::Token> tokens;
    auto literal = [&](const std::string& text) {
        if (!tokens.empty() && tokens.back().letter == 0)
            tokens.back().text += text;
        else
            tokens.push_back({0, 0, text});
    };
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            // Two quotes in a row outside quoted text mean one quote character and don't open a
            // quoted part.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                literal("'");
                i += 2;
                continue;
            }
            std::string text;
            std::size_t j = i + 1;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] == '\'') {
                    // Inside quoted text a doubled quote is a quote character as well, so
                    // 'o''clock' gives o'clock; a single one closes the part.
                    if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                        text += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                text += pattern[j];
            }
            literal(text);
            // Steps past the closing quote. When the quote is never closed, the rest of the
            // pattern has become literal and i lands beyond the end, which stops the loop.
            i = j + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            tokens.push_back({c, j - i, {}});
            i = j;
        } else {
            literal(std::string(1, c));
            ++i;
        }
    }
    return tokens;
}

// Says which tokens are read as digits, so that the parser can tell where two numbers touch. A
// month of three or more letters is a name and doesn't count.
bool isNumeric(const DateFormatter::Token& t) {
    switch (t.letter) {
        case 'y': case 'd': case 'H': case 'h': case 'K': case 'k': case 'm': case 's': case 'S': return true;
        case 'M': return t.count <= 2;
        default: return false;
    }
}

bool startsWithNoCase(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && base::equalsIgnoringCase(text.substr(0, word.size()), word);
}

// Walks the tokens once from left to right, without backtracking, and moves _pos over the text it
// has matched. It holds a reference to the tokens and a view of the text, so both must outlive it.
class Parser {
public:
    Parser(std::string_view text, const std::vector<DateFormatter::Token>& tokens) : _text(text), _tokens(tokens) {}

    bool parse(Fields& f, bool& hasOffset, int& pm, bool& twelveHour) {
        for (std::size_t t = 0; t < _tokens.size(); ++t) {
            const auto& token = _tokens[t];
            // When another number follows directly, this one may take only as many digits as its
            // letters. "yyyyMMdd" on "20240315" reads 2024, then 03; the day, with nothing after
            // it, may take up to 10 digits.
            bool abutting = t + 1 < _tokens.size() && isNumeric(_tokens[t + 1]);
            std::size_t width = abutting ? token.count : 10;
            switch (token.letter) {
                case 0:
                    if (_text.substr(_pos, token.text.size()) != token.text) return false;
                    _pos += token.text.size();
                    break;
                case 'y': {
                    std::size_t start = _pos;
                    auto v = number(token.count == 2 ? 2 : width);
                    if (!v) return false;
                    f.year = static_cast<int>(*v);
                    // Two digits are placed in a century around 1970: 69 becomes 2069 and 70
                    // becomes 1970. Checking the digits really read leaves a single digit as it
                    // stands.
                    if (token.count == 2 && _pos - start == 2) f.year += f.year < 70 ? 2000 : 1900;
                    break;
                }
                case 'M':
                    if (token.count >= 3) {
                        if (!name(monthNames, 12, token.count == 3 ? 3 : 0, f.month)) return false;
                        // name() gives an index from 0, while months in Fields count from 1.
                        f.month += 1;
                    } else if (!assign(f.month, width)) {
                        return false;
                    }
                    break;
                case 'd': if (!assign(f.day, width)) return false; break;
                case 'H': if (!assign(f.hour, width)) return false; break;
                case 'k':
                    if (!assign(f.hour, width)) return false;
                    // The k clock runs from 1 to 24, so 24 is the midnight that Fields calls 0.
                    if (f.hour == 24) f.hour = 0;
                    break;
                case 'h': case 'K':
                    if (!assign(f.hour, width)) return false;
                    // Only noted here, because the AM or PM mark may come later in the text;
                    // dateFromString() combines the two at the end.
                    twelveHour = true;
                    break;
                case 'm': if (!assign(f.minute, width)) return false; break;
                case 's': if (!assign(f.second, width)) return false; break;
                case 'S': {
                    std::size_t start = _pos;
                    auto v = number(abutting ? token.count : 9);
                    if (!v) return false;
                    // Scales by the digits actually read, so they act as decimals: "5" is 0.5 s or
                    // 500000 microseconds, and "123" is 123000.
                    double fraction = static_cast<double>(*v) / std::pow(10.0, static_cast<double>(_pos - start));
                    f.micros = static_cast<std::int64_t>(std::llround(fraction * 1e6));
                    break;
                }
                case 'a':
                    if (startsWithNoCase(_text.substr(_pos), "AM")) {
                        pm = 0;
                    } else if (startsWithNoCase(_text.substr(_pos), "PM")) {
                        pm = 1;
                    } else {
                        return false;
                    }
                    _pos += 2;
                    break;
                case 'E': {
                    // The weekday must be a valid name but isn't compared with the date.
                    int ignored;
                    if (!name(dayNames, 7, token.count <= 3 ? 3 : 0, ignored)) return false;
                    break;
                }
                case 'Z': case 'X': case 'x':
                    if (!zone(f.offset)) return false;
                    hasOffset = true;
                    break;
                default:
                    // A letter without meaning stands for itself.
                    for (std::size_t i = 0; i < token.count; ++i)
                        if (_pos >= _text.size() || _text[_pos++] != token.letter) return false;
                    break;
            }
        }
        // Text left over after the last token makes the parse fail.
        return _pos == _text.size();
    }

private:
    // Accepts digits only, no sign or blanks, and fails when there is none at the current
    // position.
    std::optional<std::int64_t> number(std::size_t maxDigits) {
        std::size_t start = _pos;
        std::int64_t v = 0;
        while (_pos < _text.size() && _pos - start < maxDigits && std::isdigit(static_cast<unsigned char>(_text[_pos])))
            v = v * 10 + (_text[_pos++] - '0');
        if (_pos == start) return std::nullopt;
        return v;
    }

    bool assign(int& field, std::size_t width) {
        auto v = number(width);
        // The limit keeps the cast to int in range; the real limits of each field are checked
        // later.
        if (!v || *v > 100000) return false;
        field = static_cast<int>(*v);
        return true;
    }

    // Full names, or their first `shortLength` letters when that is not 0.
    bool name(const char* const* names, int count, std::size_t shortLength, int& index) {
        for (int i = 0; i < count; ++i) {
            std::string_view full(names[i]);
            std::string_view word = shortLength ? full.substr(0, shortLength) : full;
            if (startsWithNoCase(_text.substr(_pos), word)) {
                _pos += word.size();
                index = i;
                return true;
            }
        }
        return false;
    }

    // Accepts "Z", "GMT" or "UTC" alone, or a signed offset with or without one of those two
    // prefixes. The minutes and the colon are optional: "+05", "+0530" and "GMT+05:30" all work,
    // the last two giving 19800 seconds.
    bool zone(int& offset) {
        std::string_view rest = _text.substr(_pos);
        if (startsWithNoCase(rest, "Z")) {
            ++_pos;
            offset = 0;
            return true;
        }
        if (startsWithNoCase(rest, "GMT") || startsWithNoCase(rest, "UTC")) {
            _pos += 3;
            offset = 0;
            // Without a sign after it the prefix is a complete zone of offset 0; with one, the
            // offset is read below.
            if (_pos >= _text.size() || (_text[_pos] != '+' && _text[_pos] != '-')) return true;
        }
        if (_pos >= _text.size() || (_text[_pos] != '+' && _text[_pos] != '-')) return false;
        int sign = _text[_pos++] == '-' ? -1 : 1;
        auto hours = number(2);
        if (!hours) return false;
        std::int64_t minutes = 0;
        if (_pos < _text.size() && _text[_pos] == ':') ++_pos;
        if (_pos < _text.size() && std::isdigit(static_cast<unsigned char>(_text[_pos]))) {
            auto m = number(2);
            if (!m) return false;
            minutes = *m;
        }
        // Hours take two digits whenever two are there, so "+530" reads as 53 hours and is
        // refused.
        if (*hours > 23 || minutes > 59) return false;
        offset = sign * static_cast<int>(*hours * 3600 + minutes * 60);
        return true;
    }

    std::string_view _text;
    const std::vector<DateFormatter::Token>& _tokens;
    std::size_t _pos = 0;
};

}  // namespace

// A fixed zone ignores the date; the local zone needs it because daylight saving changes the
// offset.
int TimeZone::secondsFromGMT(Date date) const {
    if (!_local) return _offset;
    return localOffset(static_cast<std::time_t>(std::floor(date.timeIntervalSince1970)));
}

std::shared_ptr<DateFormatter> DateFormatter::create() { return std::shared_ptr<DateFormatter>(new DateFormatter); }

std::shared_ptr<DateFormatter> DateFormatter::create(const std::string& pattern, TimeZone zone) {
    auto formatter = create();
    formatter->setDateFormat(pattern);
    formatter->setTimeZone(zone);
    return formatter;
}

void DateFormatter::setDateFormat(const std::string& pattern) {
    _pattern = pattern;
    // The tokens are what both directions work from, so they must be rebuilt whenever the pattern
    // changes.
    _tokens = tokenize(pattern);
}

std::string DateFormatter::stringFromDate(Date date) const {
    Fields f = fieldsOf(date, _zone);
    std::string out;
    for (const auto& t : _tokens) {
        switch (t.letter) {
            case 0: out += t.text; break;
            // The double remainder keeps the two-digit year positive: year -1 gives -1, then 99.
            case 'y': out += t.count == 2 ? padded(((f.year % 100) + 100) % 100, 2) : padded(f.year, t.count); break;
            case 'M':
                if (t.count == 3)
                    out += std::string(monthNames[f.month - 1]).substr(0, 3);
                else if (t.count == 4)
                    out += monthNames[f.month - 1];
                else if (t.count >= 5)
                    out += monthNames[f.month - 1][0];
                else
                    out += padded(f.month, t.count);
                break;
            case 'd': out += padded(f.day, t.count); break;
            case 'H': out += padded(f.hour, t.count); break;
            case 'k': out += padded(f.hour == 0 ? 24 : f.hour, t.count); break;
            // Midnight and noon both show as 12, and 13 shows as 1. K differs only in showing
            // those two as 0.
            case 'h': out += padded(f.hour % 12 == 0 ? 12 : f.hour % 12, t.count); break;
            case 'K': out += padded(f.hour % 12, t.count); break;
            case 'm': out += padded(f.minute, t.count); break;
            case 's': out += padded(f.second, t.count); break;
            case 'S': {
                // Padding to six digits first keeps leading zeros: 4500 microseconds become
                // "004500", so SSS shows "004". Digits are cut, not rounded, and a count above six
                // is filled with zeros.
                std::string micros = padded(f.micros, 6);
                if (t.count <= 6)
                    out += micros.substr(0, t.count);
                else
                    out += micros + std::string(t.count - 6, '0');
                break;
            }
            case 'a': out += f.hour < 12 ? "AM" : "PM"; break;
            case 'E':
                if (t.count == 4)
                    out += dayNames[f.weekday];
                else if (t.count >= 5)
                    out += dayNames[f.weekday][0];
                else
                    out += std::string(dayNames[f.weekday]).substr(0, 3);
                break;
            // The count picks the style. For 19800 seconds, up to three letters give "+0530", four
            // give "GMT+05:30" and five or more give "+05:30".
            case 'Z':
                if (t.count <= 3)
                    out += offsetText(f.offset, false);
                else if (t.count == 4)
                    out += f.offset == 0 ? "GMT" : "GMT" + offsetText(f.offset, true);
                else
                    out += f.offset == 0 ? "Z" : offsetText(f.offset, true);
                break;
            default: out += std::string(t.count, t.letter); break;
        }
    }
    return out;
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
    Fields f;
    bool hasOffset = false, twelveHour = false;
    // -1 means that no AM or PM mark was read, which leaves a 12-hour value as a morning hour.
    int pm = -1;
    if (!Parser(text, _tokens).parse(f, hasOffset, pm, twelveHour)) return std::nullopt;
    if (twelveHour) {
        if (f.hour > 12) return std::nullopt;
        // Turning 12 into 0 before adding the afternoon makes 12 AM hour 0 and 12 PM hour 12,
        // while 1 PM becomes 13.
        if (f.hour == 12) f.hour = 0;
        if (pm == 1) f.hour += 12;
    } else if (pm == 1 && f.hour < 12) {
        // A PM mark beside a 24-hour field lifts 3 to 15 but leaves 15 as it is.
        f.hour += 12;
    }
    // Has to come before timegm, which would carry an hour of 25 into the next day instead of
    // refusing it. Days are only held to 31 here; 31 April passes and is caught when timegm turns
    // it into 1 May.
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;

    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    std::time_t asUTC = timegm(&tm);
    // timegm normalises; a day past the month's end shows up as a changed day.
    if (tm.tm_mday != f.day || tm.tm_mon != f.month - 1) return std::nullopt;

    std::int64_t seconds;
    // An offset in the text outranks the formatter's own zone: 10:00 with +02:00 is 7200 seconds
    // earlier than 10:00 UTC.
    if (hasOffset) {
        seconds = asUTC - f.offset;
    } else if (_zone.isLocal()) {
        std::tm local{};
        local.tm_year = f.year - 1900;
        local.tm_mon = f.month - 1;
        local.tm_mday = f.day;
        local.tm_hour = f.hour;
        local.tm_min = f.minute;
        local.tm_sec = f.second;
        // Lets mktime decide whether daylight saving applies to this wall time.
        local.tm_isdst = -1;
        seconds = std::mktime(&local);
    } else {
        // The empty date is enough because this branch is reached only for a fixed zone, whose
        // offset doesn't depend on it.
        seconds = asUTC - _zone.secondsFromGMT({});
    }
    // The microseconds are added upwards also before 1970, matching the split in fieldsOf():
    // second -1 with 750000 microseconds gives -0.25.
    return Date{static_cast<double>(seconds) + static_cast<double>(f.micros) / 1e6};
}

std::string DateFormatter::dateFormatFromTemplate(const std::string& templ, unsigned, const std::string& localeIdentifier) {
    return Locale::datePatternFromSkeleton(templ, localeIdentifier);
}

}  // namespace base
