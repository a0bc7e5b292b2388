/*
 * Converts between UTF-8 and UTF-16 and measures UTF-8 text in 16-bit units. Everything that reads
 * UTF-8 goes through decode, so malformed input is treated alike: one byte becomes U+FFFD and
 * reading goes on with the next. An index passed in must lie inside the text, since the first byte
 * is read without a check.
 */
#include "Zentile/Utility/ZTUnicode.h"

namespace zentile {

namespace ztunicode {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i`, advancing `i`; malformed input yields U+FFFD and consumes one byte.
char32_t decode(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // The lead byte tells how many continuation bytes follow and gives the top bits: E2 82 AC
    // starts with 2 and, six bits at a time, becomes 0x20AC.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    if (i + extra >= s.size()) {  // truncated sequence
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        unsigned char b = byte(i + k);
        // Only the lead byte is consumed, so E2 41 42 gives U+FFFD, "A" and "B" and loses no
        // letter.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for 0, and surrogates and values past 0x10FFFF, which
    // UTF-8 does not allow.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

}  // namespace

char32_t decodeAt(std::string_view utf8, std::size_t& index) { return decode(utf8, index); }

std::size_t sequenceLength(std::string_view utf8, std::size_t index) {
    std::size_t i = index;
    decode(utf8, i);
    return i - index;
}

std::u16string toUtf16(std::string_view utf8) {
    std::u16string out;
    // Enough for any input: four bytes make at most two units, and shorter sequences one.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = decode(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the top ten bits give D83D, the low ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate counts as a pair only with a low one right after it; D83D DE00 goes
        // back to 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // a lone surrogate has no UTF-8 form
        }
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
    return out;
}

std::size_t utf16Length(std::string_view utf8, std::size_t byteCount) {
    std::size_t units = 0;
    if (byteCount > utf8.size()) byteCount = utf8.size();
    for (std::size_t i = 0; i < byteCount;) {
        // The whole text is visible to decode, so a byteCount ending inside a character still
        // counts that character in full.
        char32_t cp = decode(utf8, i);
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

}  // namespace ztunicode

}  // namespace zentile
