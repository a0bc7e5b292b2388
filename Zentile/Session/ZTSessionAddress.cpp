/*
 * Classifies, takes apart and rewrites the address strings of a session. Classification and
 * segment rewriting scan the text directly, so they also work on addresses that do not parse;
 * scheme, host and port come from libcurl's URL parser through parse(), on which origin(), host()
 * and shareResolutionAddress() rest. The channel and resource addresses are all made by inserting
 * a suffix after the application segment, and forLog() looks for that same segment to decide what
 * to hide. No state is kept, and failure shows in the result: an empty optional, an empty string,
 * an invalid origin, -1 or the unchanged address.
 */
#include "Zentile/Session/ZTSessionAddress.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/base/TextValues.h"

namespace zentile {

namespace {

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// Where `literal` occurs in text[from, to), ignoring letter case; npos when it does not.
std::size_t findIgnoringCase(std::string_view text, std::string_view literal, std::size_t from, std::size_t to) {
    // Callers keep from at or below to; otherwise this unsigned difference would wrap around.
    if (literal.size() > to - from) return std::string_view::npos;
    for (std::size_t at = from; at + literal.size() <= to; ++at) {
        std::size_t i = 0;
        while (i < literal.size() && base::asciiLowercase(text[at + i]) == base::asciiLowercase(literal[i])) ++i;
        if (i == literal.size()) return at;
    }
    return std::string_view::npos;
}

// The patterns the session protocol classifies addresses with are all of the form "literal(.*/){n}...": a literal
// followed, on the same line, by at least n further slashes. Scanning for that directly takes linear time and no
// stack, whatever the length of the text (a backtracking matcher recurses per character, and the C library's
// engine takes quadratic time on a long text without a match). Lines end at CR or LF, as "." stops there.
struct SlashMatch {
    std::size_t literalEnd = 0;  // just after the literal
    std::size_t lineEnd = 0;     // the end of the line the match lies in
};

std::optional<SlashMatch> findFollowedBySlashes(std::string_view text, std::string_view literal, int slashes) {
    std::size_t lineStart = 0;
    // With "<=" an empty last line is visited too; the loop still ends, because lineStart then
    // becomes text.size() + 1.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = lineStart;
        while (lineEnd < text.size() && !isLineBreak(text[lineEnd])) ++lineEnd;
        // The earliest occurrence on a line has the most slashes after it.
        const std::size_t at = findIgnoringCase(text, literal, lineStart, lineEnd);
        if (at != std::string_view::npos) {
            const std::size_t literalEnd = at + literal.size();
            const auto found = std::count(text.begin() + static_cast<std::ptrdiff_t>(literalEnd),
                                          text.begin() + static_cast<std::ptrdiff_t>(lineEnd), '/');
            // Slashes belonging to the literal are not counted: in "/app/Name/1/2" the literal
            // "app/" is followed by two.
            if (found >= slashes) return SlashMatch{literalEnd, lineEnd};
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

bool isShareIdentifierCharacter(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '-'; }

// Where the path of an address begins and ends (before "?" or "#"). An address without "://" is all path.
struct PathRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

PathRange pathRange(const std::string& address) {
    PathRange range;
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos) {
        range.begin = 0;
    } else {
        range.begin = address.find('/', schemeEnd + 3);
        if (range.begin == std::string::npos) range.begin = address.size();
    }
    range.end = address.find_first_of("?#", range.begin);
    if (range.end == std::string::npos) range.end = address.size();
    return range;
}

// Position just after the application segment "/app" of the path: the one following a "zentile" segment, else the
// first segment that is exactly "app". npos when the path has neither.
std::size_t endOfApplicationSegment(const std::string& address) {
    const PathRange range = pathRange(address);
    // ASCII lowercasing keeps the length, so positions found in the copy, shifted by range.begin,
    // are valid in the address itself.
    const std::string path = base::asciiLowercased(address.substr(range.begin, range.end - range.begin));
    // Keeps longer names from matching: in "/application/app/x" the "/app" at 0 is followed by "l"
    // and passed over, the one at 12 is accepted and 16 is returned.
    auto segmentEndsAt = [&](std::size_t position) { return position == path.size() || path[position] == '/'; };

    // Tried over the whole path before the plain form, so "/app/zentile/app/x" yields the end of
    // the second "app". The 12 and the 4 below are the lengths of the two literals.
    for (std::size_t at = path.find("/zentile/app"); at != std::string::npos; at = path.find("/zentile/app", at + 1)) {
        if (segmentEndsAt(at + 12)) return range.begin + at + 12;
    }
    for (std::size_t at = path.find("/app"); at != std::string::npos; at = path.find("/app", at + 1)) {
        if (segmentEndsAt(at + 4)) return range.begin + at + 4;
    }
    return std::string::npos;
}

std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    // libcurl allocates the text; it is copied so that the original can be released with
    // curl_free() right away.
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

ZTSessionAddress::Kind ZTSessionAddress::classify(const std::string& address) {
    // "app/.*/.*/.*/.*", then the share pattern, then "app/.*/.*/.*".
    if (findFollowedBySlashes(address, "app/", 3)) return Kind::CompleteSession;
    // Placed between the two counts, so a share address in which "app/" is followed by exactly two
    // slashes is still a Share.
    if (isShareAddress(address)) return Kind::Share;
    if (findFollowedBySlashes(address, "app/", 2)) return Kind::SessionLocation;
    return Kind::Application;
}

bool ZTSessionAddress::isSessionLocation(const std::string& location) {
    // "/zentile/app/.*/.*/.*"
    return findFollowedBySlashes(location, "/zentile/app/", 2).has_value();
}

bool ZTSessionAddress::isShareAddress(const std::string& address) {
    // "/zentile/share/([0-9a-f-]{36}).*?": the lazy tail matches nothing, so 36 such characters must follow.
    constexpr std::string_view literal = "/zentile/share/";
    constexpr std::size_t identifierLength = 36;
    for (std::size_t at = findIgnoringCase(address, literal, 0, address.size()); at != std::string_view::npos;
         at = findIgnoringCase(address, literal, at + 1, address.size())) {
        const std::size_t start = at + literal.size();
        // Any later occurrence would have even fewer characters behind it, so the search can stop.
        if (address.size() - start < identifierLength) return false;
        // Only the kind of each character is tested, not where the hyphens stand.
        if (std::all_of(address.begin() + static_cast<std::ptrdiff_t>(start),
                        address.begin() + static_cast<std::ptrdiff_t>(start + identifierLength),
                        isShareIdentifierCharacter))
            return true;
    }
    return false;
}

std::string ZTSessionAddress::withoutQuery(const std::string& address) {
    // A fragment is cut only when it follows a "?"; "a#b" comes back unchanged.
    const auto mark = address.find('?');
    return mark == std::string::npos ? address : address.substr(0, mark);
}

bool ZTSessionAddress::hasSecurePrefix(const std::string& address) {
    // Looks at the first five characters without parsing, so upper case counts as well and shorter
    // text gives false.
    return base::asciiLowercased(address.substr(0, 5)) == "https";
}

std::string ZTSessionAddress::percentDecode(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. An incomplete or non-hexadecimal escape is copied
        // as it stands, and "+" stays "+".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = base::hexDigitValue(text[i + 1]);
            const int low = base::hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                // Skips the two digits, so decoded output is not decoded again: "%2541" gives
                // "%41".
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

base::Dictionary ZTSessionAddress::queryParameters(const std::string& address) {
    base::Dictionary parameters;
    const auto mark = address.find('?');
    if (mark == std::string::npos) return parameters;
    const auto next = address.find('?', mark + 1);
    // Only the text between the first and the second "?" is read.
    const std::string query = address.substr(mark + 1, next == std::string::npos ? std::string::npos : next - mark - 1);

    std::size_t start = 0;
    while (start <= query.size()) {
        auto amp = query.find('&', start);
        if (amp == std::string::npos) amp = query.size();
        const std::string pair = query.substr(start, amp - start);
        const auto equals = pair.find('=');
        // A pair needs a "=" with a name before it, and a second "=" ends the value:
        // "x=1&y=2=3&=4&z" gives x as "1" and y as "2" and skips the rest. "x=" gives an empty
        // value.
        if (equals != std::string::npos && equals > 0) {
            const auto valueEnd = pair.find('=', equals + 1);
            // Decoding comes after the splitting, so an escaped "&" or "=" stays part of its name
            // or value.
            const std::string name = percentDecode(pair.substr(0, equals));
            const std::string value = percentDecode(
                pair.substr(equals + 1, valueEnd == std::string::npos ? std::string::npos : valueEnd - equals - 1));
            if (!name.empty()) parameters.set(name, value);
        }
        start = amp + 1;
    }
    return parameters;
}

std::string ZTSessionAddress::rewriteApplicationSegment(const std::string& address, const std::string& suffix) {
    const auto at = endOfApplicationSegment(address);
    // Without an application segment the address comes back as it was, so callers get no sign that
    // nothing was inserted.
    if (at == std::string::npos) return address;
    std::string rewritten = address;
    rewritten.insert(at, suffix);
    return rewritten;
}

std::string ZTSessionAddress::commandChannelAddress(const std::string& sessionAddress) {
    return rewriteApplicationSegment(sessionAddress, "/in");
}

std::string ZTSessionAddress::responseChannelAddress(const std::string& sessionAddress) {
    return rewriteApplicationSegment(sessionAddress, "/out");
}

std::string ZTSessionAddress::resourceAddress(const std::string& sessionAddress, const std::string& identifierText) {
    // The query has to go first, or the storage path would be appended to it instead of to the
    // path. The identifier is appended without escaping.
    return rewriteApplicationSegment(withoutQuery(sessionAddress), "/in") + "/storage/" + identifierText;
}

std::int32_t ZTSessionAddress::extractConnectionId(const std::string& address) {
    // "/app/.*/.*/(.*)?", greedy: the group is what follows the last slash of the line the match lies in.
    const auto match = findFollowedBySlashes(address, "/app/", 2);
    if (!match) return -1;
    const std::string_view line(address.data() + match->literalEnd, match->lineEnd - match->literalEnd);
    // "/app/Name/1/42" leaves "Name/1/42" as the line and "42" as the group. The match guarantees
    // at least two slashes, so rfind() finds one.
    const std::string group(line.substr(line.rfind('/') + 1));
    if (group.empty()) return -1;
    // Reading stops at the first character that is not a digit, so "42?x=1" gives 42, and a group
    // without a leading number gives 0, not -1.
    const long long number = std::strtoll(group.c_str(), nullptr, 10);
    // Clamped, since a plain cast would change the number: 9999999999 becomes 2147483647.
    // strtoll() itself saturates on still longer input, so the clamp holds there too.
    if (number > INT32_MAX) return INT32_MAX;
    if (number < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(number);
}

std::optional<ZTSessionAddress::Parts> ZTSessionAddress::parse(const std::string& address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    // Without flags libcurl neither guesses a missing scheme nor accepts one it does not support,
    // so relative locations end here.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return std::nullopt;
    Parts parts;
    auto scheme = urlPart(url.get(), CURLUPART_SCHEME);
    auto host = urlPart(url.get(), CURLUPART_HOST);
    if (!scheme || !host) return std::nullopt;
    // Scheme and host are lowercased so that later comparisons ignore letter case.
    parts.scheme = base::asciiLowercased(*scheme);
    parts.host = base::asciiLowercased(*host);
    const auto explicitPort = urlPart(url.get(), CURLUPART_PORT);
    parts.hasExplicitPort = explicitPort.has_value();
    if (explicitPort) {
        parts.port = static_cast<std::uint16_t>(std::strtoul(explicitPort->c_str(), nullptr, 10));
    } else {
        parts.port = parts.scheme == "https" ? 443 : 80;
    }
    parts.path = urlPart(url.get(), CURLUPART_PATH).value_or("/");
    parts.query = urlPart(url.get(), CURLUPART_QUERY).value_or("");
    return parts;
}

ZTSessionAddress::Origin ZTSessionAddress::origin(const std::string& address) {
    Origin result;
    const auto parts = parse(address);
    if (!parts) return result;
    result.scheme = parts->scheme;
    result.host = parts->host;
    result.port = parts->port;
    // Set only after a successful parse; callers test it before they compare origins.
    result.valid = true;
    return result;
}

std::string ZTSessionAddress::host(const std::string& address) {
    const auto parts = parse(address);
    return parts ? parts->host : std::string();
}

std::optional<std::string> ZTSessionAddress::shareResolutionAddress(const std::string& shareAddress) {
    const auto lastSlash = shareAddress.rfind('/');
    if (lastSlash == std::string::npos) return std::nullopt;
    const auto parts = parse(shareAddress);
    if (!parts) return std::nullopt;
    // Cut from the raw address, so a query behind the identifier goes along.
    const std::string identifier = shareAddress.substr(lastSlash + 1);

    std::string prefix = "/";
    const auto sharePath = parts->path.find("/zentile/share");
    if (sharePath != std::string::npos) prefix = parts->path.substr(0, sharePath + 1);

    return parts->scheme + "://" + parts->host + ":" + std::to_string(parts->port) + prefix +
           "zentile/share/resolveUrl/" + identifier;
}

std::string ZTSessionAddress::forLog(const std::string& address) {
    std::string text = address.substr(0, address.find_first_of("?#"));
    const auto schemeEnd = text.find("://");
    if (schemeEnd != std::string::npos) {
        const auto authorityEnd = text.find('/', schemeEnd + 3);
        // Takes the last "@" before the path, so a password that itself contains "@" is removed
        // whole, while an "@" in the path does not count.
        const auto at = text.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
        if (at != std::string::npos && at > schemeEnd &&
            (authorityEnd == std::string::npos || at < authorityEnd)) {
            text.erase(schemeEnd + 3, at - schemeEnd - 2);
        }
    }

    // Made after the erasure, because positions found in this copy are used on text.
    const std::string lower = base::asciiLowercased(text);
    const auto share = lower.find("/zentile/share/");
    if (share != std::string::npos) {
        // 15 is the length of "/zentile/share/"; everything from the identifier on is hidden.
        return text.substr(0, share + 15) + "***";
    }
    // Keep the application's name, hide the session's own segments after it.
    const auto application = endOfApplicationSegment(text);
    if (application != std::string::npos) {
        std::size_t nameStart = application;
        if (lower.compare(nameStart, 4, "/in/") == 0) nameStart += 3;
        else if (lower.compare(nameStart, 5, "/out/") == 0) nameStart += 4;
        if (nameStart < text.size() && text[nameStart] == '/') {
            const auto nameEnd = text.find('/', nameStart + 1);
            // With nothing after the name there is nothing to hide, and the text is returned
            // whole.
            if (nameEnd != std::string::npos && nameEnd + 1 < text.size()) return text.substr(0, nameEnd + 1) + "***";
        }
    }
    return text;
}

}  // namespace zentile
