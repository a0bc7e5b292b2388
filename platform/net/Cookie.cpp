/*
 * Turns a Set-Cookie header into a cookie and decides which requests a cookie belongs to. Parsing
 * splits the header into the name-value pair and its attributes, reads dates with a tolerant token
 * scanner, then fixes the domain and path from the attributes or, failing those, from the URL that
 * set the cookie. The same domain rule serves twice: to refuse a cookie for a foreign domain, and
 * later to match a stored cookie to a URL. Times are seconds since 1970 in UTC.
 */
#include "platform/net/Cookie.h"
#include "platform/net/HTTPHeaders.h"
#include "platform/base/TextValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

namespace net {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A rough test by shape: a leading "[" means IPv6, and digits with exactly three dots mean IPv4.
// The numbers are not range-checked.
bool isIPAddress(std::string_view host) {
    if (!host.empty() && host.front() == '[') return true;
    if (host.empty()) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (!isDigit(c))
            return false;
    }
    return dots == 3;
}

// The colon (0x3A) is left out on purpose, so "08:49:37" stays one token, while "06-Nov-94" splits
// into three.
bool isDelimiter(unsigned char c) {
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Reads 1 to maxDigits digits at the start; then the token must end or go on with a non-digit.
bool leadingNumber(std::string_view token, std::size_t minDigits, std::size_t maxDigits, int& value) {
    // All leading digits are counted before the limit is applied, so "1994" is refused as a day of
    // at most two digits rather than read as 19. The limit also keeps the value from overflowing.
    std::size_t n = 0;
    while (n < token.size() && isDigit(token[n])) ++n;
    if (n < minDigits || n > maxDigits) return false;
    value = 0;
    for (std::size_t i = 0; i < n; ++i) value = value * 10 + (token[i] - '0');
    return true;
}

// The outputs are written only on success. "8:49:37" gives 8, 49 and 37; "08:49" fails for lack of
// a third part. Ranges are left to parseCookieDate.
bool parseTime(std::string_view token, int& h, int& m, int& s) {
    // time = hms-time ( non-digit *OCTET ); hms-time = 1*2DIGIT ":" 1*2DIGIT ":" 1*2DIGIT
    int parts[3];
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t n = 0;
        while (at + n < token.size() && isDigit(token[at + n])) ++n;
        if (n < 1 || n > 2) return false;
        parts[i] = 0;
        for (std::size_t k = 0; k < n; ++k) parts[i] = parts[i] * 10 + (token[at + k] - '0');
        at += n;
        if (i < 2) {
            if (at >= token.size() || token[at] != ':') return false;
            ++at;
        }
    }
    if (at < token.size() && isDigit(token[at])) return false;
    h = parts[0];
    m = parts[1];
    s = parts[2];
    return true;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 thus falls in year
    // 1969: era 4, year 369 of the era, day 306 of the year, so 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// Each token fills the first field still open that it fits, tried in the order time, day, month,
// year; others, such as weekday or zone names, are ignored. "Sun, 06 Nov 1994 08:49:37 GMT" gives
// day 9075 and 31777 seconds, so 784111777. The day must be tried before the year, or "06" would
// be taken for a year.
std::optional<base::Date> parseCookieDate(std::string_view text) {
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t start = i;
        while (i < text.size() && !isDelimiter(static_cast<unsigned char>(text[i]))) ++i;
        std::string_view token = text.substr(start, i - start);
        // Delimiters at the end of the text leave an empty token.
        if (token.empty()) continue;
        int h, m, s, value;
        if (!foundTime && parseTime(token, h, m, s)) {
            foundTime = true;
            hour = h;
            minute = m;
            second = s;
        } else if (!foundDay && leadingNumber(token, 1, 2, value)) {
            foundDay = true;
            day = value;
        } else if (!foundMonth && token.size() >= 3 &&
                   std::find_if(std::begin(months), std::end(months), [&](const char* name) {
                       return base::asciiLowercased(token.substr(0, 3)) == name;
                   }) != std::end(months)) {
            foundMonth = true;
            auto prefix = base::asciiLowercased(token.substr(0, 3));
            month = static_cast<int>(std::find_if(std::begin(months), std::end(months),
                                                  [&](const char* name) { return prefix == name; }) -
                                     std::begin(months)) + 1;
        } else if (!foundYear && leadingNumber(token, 2, 4, value)) {
            foundYear = true;
            year = value;
        }
    }
    // Two-digit years: 94 becomes 1994 and 25 becomes 2025. Three-digit ones stay as they are and
    // fall to the 1601 limit below.
    if (foundYear && year >= 70 && year <= 99) year += 1900;
    if (foundYear && year >= 0 && year <= 69) year += 2000;
    if (!foundTime || !foundDay || !foundMonth || !foundYear) return std::nullopt;
    if (day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Catches days such as 30 February. It comes after the checks above, which guarantee that a
    // month was found.
    if (day > daysInMonth(year, month)) return std::nullopt;
    auto days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return base::Date{static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second};
}

bool domainMatches(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.' &&
           !isIPAddress(host);
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath) return true;
    if (!requestPath.starts_with(cookiePath)) return false;
    // "/docs" covers "/docs/a" but not "/docsearch". The index is in range because the request
    // path starts with the cookie's path and is not equal to it, so it is longer.
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// The directory of the request path without its last slash: "/a/b" gives "/a", while "/a", an
// empty path and one without a leading slash give "/".
std::string defaultCookiePath(std::string_view requestPath) {
    if (requestPath.empty() || requestPath.front() != '/') return "/";
    auto last = requestPath.rfind('/');
    if (last == 0) return "/";
    return std::string(requestPath.substr(0, last));
}

// Judges host, path and security of the URL only; expiry is not looked at.
bool Cookie::matches(const URL& url) const {
    const std::string& host = url.host();
    if (hostOnly ? host != domain : !domainMatches(host, domain)) return false;
    if (!pathMatches(url.path(), path)) return false;
    if (secure && !url.isSecure()) return false;
    return true;
}

// Returns nothing when the pair has no "=", the name is empty or the Domain attribute does not
// cover the URL's host. Unusable attributes are skipped without losing the cookie.
std::optional<Cookie> parseSetCookie(std::string_view setCookie, const URL& url, base::Date now) {
    std::string_view pair = setCookie.substr(0, setCookie.find(';'));
    std::string_view attributes =
        setCookie.find(';') == std::string_view::npos ? std::string_view{} : setCookie.substr(setCookie.find(';'));
    auto equals = pair.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    Cookie cookie;
    cookie.name = std::string(trimOptionalWhitespace(pair.substr(0, equals)));
    // Split at the first "=", so "a=b=c" has the value "b=c".
    cookie.value = std::string(trimOptionalWhitespace(pair.substr(equals + 1)));
    if (cookie.name.empty()) return std::nullopt;

    std::optional<base::Date> expires, maxAge;
    std::optional<std::string> domainAttribute, pathAttribute;
    // At the top of each pass the rest is either empty or starts with ";". When an attribute is
    // repeated, the last usable one generally counts.
    while (!attributes.empty()) {
        attributes.remove_prefix(1);  // the ";"
        auto next = attributes.find(';');
        std::string_view av = attributes.substr(0, next);
        attributes = next == std::string_view::npos ? std::string_view{} : attributes.substr(next);
        auto eq = av.find('=');
        std::string name = base::asciiLowercased(trimOptionalWhitespace(av.substr(0, eq)));
        std::string_view value = eq == std::string_view::npos ? std::string_view{} : trimOptionalWhitespace(av.substr(eq + 1));
        if (name == "expires") {
            // An unreadable date leaves an earlier valid one in place.
            if (auto date = parseCookieDate(value)) expires = date;
        } else if (name == "max-age") {
            if (value.empty() || !(isDigit(value.front()) || value.front() == '-')) continue;
            if (!std::all_of(value.begin() + 1, value.end(), isDigit)) continue;
            long long seconds = 0;
            auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // A number too large for the type still has a clear meaning: far in the future, or
            // already expired when negative.
            if (ec == std::errc::result_out_of_range) seconds = value.front() == '-' ? -1 : std::numeric_limits<int>::max();
            else if (ec != std::errc() || ptr != value.data() + value.size()) continue;
            // Zero or less becomes the earliest possible date, so the cookie counts as expired
            // under any clock. Otherwise 3600 at time 1000 expires at 4600.
            maxAge = seconds <= 0 ? base::Date{-std::numeric_limits<double>::max()}
                                  : base::Date{now.timeIntervalSince1970 + static_cast<double>(seconds)};
        } else if (name == "domain") {
            if (value.empty()) continue;
            // ".example.com" and "example.com" mean the same. A lone "." becomes empty and is
            // treated below as no domain at all.
            if (value.front() == '.') value.remove_prefix(1);
            domainAttribute = base::asciiLowercased(value);
        } else if (name == "path") {
            if (value.empty() || value.front() != '/')
                pathAttribute.reset();
            else
                pathAttribute = std::string(value);
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        } else if (name == "samesite") {
            cookie.sameSite = std::string(value);
        }
    }

    // Max-Age wins over Expires whatever their order in the header.
    if (maxAge)
        cookie.expiresDate = maxAge;
    else if (expires)
        cookie.expiresDate = expires;

    const std::string& host = url.host();
    if (domainAttribute && !domainAttribute->empty()) {
        if (!domainMatches(host, *domainAttribute)) return std::nullopt;
        cookie.hostOnly = false;
        cookie.domain = *domainAttribute;
    } else {
        // Without a domain the cookie goes back to this exact host and not to its subdomains.
        cookie.hostOnly = true;
        cookie.domain = host;
    }
    cookie.path = pathAttribute ? *pathAttribute : defaultCookiePath(url.path());
    cookie.creationDate = now;
    cookie.lastAccessDate = now;
    return cookie;
}

}  // namespace net
