/*
 * Reads truth values and integers from loosely written text, and compares, recases and trims
 * strings. Both readers skip white space through one helper, accept one sign and ignore whatever
 * follows the part they read. The ASCII case helpers go byte by byte, so lengths never change;
 * only the folding comparison uses ICU.
 */
#include "platform/base/TextValues.h"

#include <unicode/stringoptions.h>
#include <unicode/unistr.h>

#include <cctype>
#include <limits>

namespace base {

namespace {

// The cast is needed because isspace is undefined for negative values, which UTF-8 bytes become
// where char is signed.
std::size_t skipSpace(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

}  // namespace

bool textBoolValue(std::string_view text) {
    std::size_t i = skipSpace(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    // " -007" is true through its 7; "0.5" is false because the point ends the zeros.
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<std::int64_t> textIntegerValue(std::string_view text) {
    std::size_t i = skipSpace(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as a negative number, whose range holds the most negative value too.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, a digit 8 passes and gives exactly the lowest value, while 9 makes
        // the bound -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative) return value;
    // 9223372036854775808 without a minus sign has no positive counterpart, so negating it would
    // overflow.
    if (value == lowest) return std::nullopt;
    return -value;
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLowercase(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLowercase(a[i]) != asciiLowercase(b[i])) return false;
    return true;
}

std::string asciiUppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiUppercase(c);
    return out;
}

int compareFoldingCase(std::string_view a, std::string_view b) {
    auto unicode = [](std::string_view text) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    };
    const int order = unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string_view trimmed(std::string_view text, std::string_view characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string_view::npos) return {};
    // The view points into the caller's text and must not outlive it.
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

}  // namespace base
