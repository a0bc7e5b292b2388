/*
 * Trims, converts, measures and scans UTF-8 text without needing it to be well formed. Reading
 * goes through one decoder, which turns a malformed byte into U+FFFD and advances by that single
 * byte, so the loops always progress and agree on where code points start. Going back from UTF-16,
 * one encoder writes the bytes. The functions share no state.
 */
#include "Xml/ZTXmlStringUtil.h"

#include <climits>

namespace ztxml {

namespace {

// Takes code points, not bytes: 0x85 and 0xA0 also occur as continuation bytes inside other
// characters. The zero width space U+200B lies just past the last range and is kept.
bool isTrimmedCodePoint(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    switch (c) {
        case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
        case 0x3000:
            return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the code point at text[i]; `length` receives its byte count (1 for a malformed byte, which yields
// U+FFFD).
char32_t decodeAt(std::string_view text, std::size_t i, std::size_t& length) {
    const auto c0 = static_cast<unsigned char>(text[i]);
    length = 1;
    if (c0 < 0x80) return c0;
    // Yields the six payload bits of the byte k places on, or -1 if it is past the end or not a
    // continuation byte.
    auto cont = [&](std::size_t k) -> int {
        if (i + k >= text.size()) return -1;
        const auto c = static_cast<unsigned char>(text[i + k]);
        return (c & 0xC0) == 0x80 ? (c & 0x3F) : -1;
    };
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        const int c1 = cont(1);
        if (c1 < 0) return 0xFFFD;
        length = 2;
        return static_cast<char32_t>(((c0 & 0x1F) << 6) | c1);
    }
    if (c0 >= 0xE0 && c0 <= 0xEF) {
        const int c1 = cont(1), c2 = cont(2);
        if (c1 < 0 || c2 < 0) return 0xFFFD;
        const char32_t cp = static_cast<char32_t>(((c0 & 0x0F) << 12) | (c1 << 6) | c2);
        // Rejects overlong forms and surrogates while length is still 1, so the next call resumes
        // at the following byte.
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
        length = 3;
        return cp;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4) {
        const int c1 = cont(1), c2 = cont(2), c3 = cont(3);
        if (c1 < 0 || c2 < 0 || c3 < 0) return 0xFFFD;
        const char32_t cp = static_cast<char32_t>(((c0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
        if (cp < 0x10000 || cp > 0x10FFFF) return 0xFFFD;
        length = 4;
        return cp;
    }
    return 0xFFFD;
}

// The start of the code point that ends at text[end - 1].
std::size_t previousStart(std::string_view text, std::size_t end) {
    // Needs end > 0. Steps back over at most three continuation bytes, the most a sequence can
    // have.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace

std::string_view trimWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 1;
        if (!isTrimmedCodePoint(decodeAt(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previousStart(text, end);
        std::size_t length = 1;
        const char32_t c = decodeAt(text, start, length);
        // The decoded sequence must end exactly at end. For a space followed by a stray 0x80,
        // start falls on the space but its length is 1, not 2, so the stray byte stays.
        if (start + length != end || !isTrimmedCodePoint(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Does not check cp; callers must pass a valid code point. U+20AC, for example, becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string units;
    // Enough for any input, as no sequence gives more units than it has bytes.
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t cp = decodeAt(text, i, length);
        i += length;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    return units;
}

std::string utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // Only a high surrogate directly followed by a low one forms a pair; a lone one becomes
        // U+FFFD below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

// Equals utf8ToUtf16(text).size(), without building the string.
std::size_t utf16Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        count += decodeAt(text, i, length) >= 0x10000 ? 2 : 1;
        i += length;
    }
    return count;
}

// Skips leading whitespace, takes one optional sign, then reads digits up to the first other
// character: " -12px" gives -12. No digit right after the sign means no value.
std::optional<std::int32_t> scanInt32(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        if (!isTrimmedCodePoint(decodeAt(text, i, length))) break;
        i += length;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Digits stop accumulating once value exceeds INT_MAX + 1, so long input cannot overflow
        // it and still clamps to the limits below.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace ztxml
