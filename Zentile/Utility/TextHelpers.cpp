/*
 * Searches, trims, splits and converts UTF-8 texts. Searching works on byte offsets; only the
 * positions handed out are turned into 16-bit units, while the pieces cut from a text use the byte
 * offsets directly. Trimming walks whole characters through ztunicode. Base64 input is first
 * rewritten into canonical form and then given to the platform's decoder. The functions share no
 * changing state.
 */
#include "Zentile/Utility/TextHelpers.h"

#include <cctype>
#include <charconv>
#include <vector>

#include "Zentile/Utility/ZTUnicode.h"
#include "platform/base/Base64.h"
#include "platform/base/TextValues.h"

namespace zentile {

namespace {

bool isWhitespaceOrLineBreak(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Byte offset of the first occurrence, or npos; the empty needle is found nowhere.
std::size_t findFirst(std::string_view text, const std::optional<std::string>& what) {
    // A plain find would report an empty needle at offset 0, so it is turned away here.
    if (!what || what->empty()) return std::string_view::npos;
    return text.find(*what);
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    // An empty separator would match at every step without moving start, and the loop would not
    // end.
    if (separator.empty()) {
        parts.push_back(text);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // The rest after the last separator is a part too, even when empty: "a=" gives "a" and
            // "".
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Digit(unsigned char c) {
    const auto at = kBase64Alphabet.find(static_cast<char>(c));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string trim(std::string_view text) {
    // A begin equal to the text's size marks that nothing is kept yet; a text of white space alone
    // leaves it there, with end 0, and gives an empty result.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t at = i;
        char32_t c = ztunicode::decodeAt(text, i);
        if (!isWhitespaceOrLineBreak(c)) {
            if (begin == text.size()) begin = at;
            end = i;
        }
    }
    if (begin >= end) return {};
    return std::string(text.substr(begin, end - begin));
}

std::int64_t indexOf(std::string_view text, const std::optional<std::string>& what) {
    auto at = findFirst(text, what);
    if (at == std::string_view::npos) return ZTNotFound;
    // Turns the byte offset into units: in "é=1" the "=" is at byte 2 but position 1.
    return static_cast<std::int64_t>(ztunicode::utf16Length(text, at));
}

std::int64_t lastIndexOf(std::string_view text, const std::optional<std::string>& what) {
    if (!what || what->empty()) return ZTNotFound;
    auto at = text.rfind(*what);
    if (at == std::string_view::npos) return ZTNotFound;
    return static_cast<std::int64_t>(ztunicode::utf16Length(text, at));
}

std::optional<std::string> leftOf(std::string_view text, const std::optional<std::string>& what) {
    auto at = findFirst(text, what);
    if (at == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(0, at));
}

std::optional<std::string> rightOf(std::string_view text, const std::optional<std::string>& what) {
    // Only the first character of the match is passed over, not the whole argument: "a==b" with
    // "==" gives "=b".
    auto at = findFirst(text, what);
    if (at == std::string_view::npos) return std::nullopt;
    // One character on; a character outside the BMP is two units there but cannot be split in UTF-8.
    return std::string(text.substr(at + ztunicode::sequenceLength(text, at)));
}

base::Dictionary convertToDictionaryWithKeyValueSeparator(std::string_view text, std::string_view separator,
                                                          std::string_view delimiter) {
    base::Dictionary result;
    for (auto item : split(text, delimiter)) {
        auto parts = split(item, separator);
        // With the default separators, "a=1;b;c=2=3" keeps only a: "b" is one part and "c=2=3" is
        // three.
        if (parts.size() == 2) result.set(std::string(parts[0]), std::string(parts[1]));
    }
    return result;
}

std::optional<std::string> encodeBase64WithString(std::string_view text) {
    return encodeBase64WithData(base::Data(text));
}

std::optional<std::string> encodeBase64WithData(const base::Data& data) {
    if (data.empty()) return std::nullopt;
    return base::base64Encode(data);
}

std::optional<base::Data> decodeBase64WithString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // The lenient reading comes down to the canonical text that the platform's strict decoder takes: the data
    // characters alone, the bits of an incomplete last byte cleared, padded to whole groups.
    std::string canonical;
    canonical.reserve(text->size() + 2);
    for (unsigned char c : *text) {
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') continue;
        if (c == '=') {
            // "=" after a lone data character, as in "Q=", is refused; elsewhere it adds nothing,
            // since the padding is rebuilt below.
            if (canonical.size() % 4 == 1) return std::nullopt;
            continue;
        }
        if (base64Digit(c) < 0) return std::nullopt;  // also every byte that is not ASCII
        canonical.push_back(static_cast<char>(c));
    }
    // Clears the bits that belong to no whole byte: two characters carry 12 bits, 8 used and 4
    // left over; three carry 18, with 2 left over. "QR" becomes "QQ==", which decodes to the
    // single byte 0x41.
    auto clearLowBits = [&](int mask) {
        canonical.back() = kBase64Alphabet[static_cast<std::size_t>(base64Digit(canonical.back()) & ~mask)];
    };
    switch (canonical.size() % 4) {
        case 1: canonical.pop_back(); break;  // six bits make no byte
        case 2: clearLowBits(0x0F), canonical += "=="; break;
        case 3: clearLowBits(0x03), canonical += '='; break;
        default: break;
    }
    return base::base64Decode(canonical);
}

bool textBoolValue(const std::optional<std::string>& text) { return text && base::textBoolValue(*text); }

double textDoubleValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    text.remove_prefix(i);
    bool negative = false;
    // The sign is taken off by hand because std::from_chars accepts no leading "+".
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Only the decimal form: no "inf" or "nan", which the platform's reading does not take either.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return 0;
    double value = 0;
    // Parsing stops at the first character that does not fit, so "12.5px" gives 12.5, and the
    // locale's decimal point plays no part.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end == text.data()) return 0;
    return negative ? -value : value;
}

}  // namespace zentile
