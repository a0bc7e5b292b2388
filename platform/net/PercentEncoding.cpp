/*
 * Encodes and decodes percent escapes byte by byte. The query rules rest on one table, built at
 * compile time, that gives each byte a class; a rule is a mask of the classes it keeps, and a byte
 * outside the mask is escaped by addingPercentEncoding(). Decoding goes the other way and accepts
 * its result only if isValidUTF8() does.
 */
#include "platform/net/PercentEncoding.h"

#include <array>
#include <cstdint>

#include "platform/base/TextValues.h"

namespace net {

namespace {

// The classes of the characters a query may hold unencoded; every other byte is in none.
enum QueryClass : std::uint8_t {
    // Each class is its own bit, so a rule can combine them with "|" and test a byte with one "&".
    kUnreserved = 1,       // letters, digits, "-", ".", "_", "~"
    kSlashOrQuestion = 2,  // "/", "?"
    kSubDelimiter = 4,     // "!", "$", "'", "(", ")", "*", ",", ":", ";", "@"
    kDelimiter = 8,        // "&", "=", "+": they end or alter a key or a value
};

constexpr std::array<std::uint8_t, 256> kQueryClasses = [] {
    // Bytes not assigned below stay 0, which no mask matches. "#", "%", the space and all bytes
    // from 0x80 up are therefore escaped under either rule.
    std::array<std::uint8_t, 256> classes{};
    for (int c = 'a'; c <= 'z'; ++c) classes[c] = kUnreserved;
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = kUnreserved;
    for (int c = '0'; c <= '9'; ++c) classes[c] = kUnreserved;
    for (char c : std::string_view("-._~")) classes[static_cast<unsigned char>(c)] = kUnreserved;
    for (char c : std::string_view("/?")) classes[static_cast<unsigned char>(c)] = kSlashOrQuestion;
    for (char c : std::string_view("!$'()*,:;@")) classes[static_cast<unsigned char>(c)] = kSubDelimiter;
    for (char c : std::string_view("&=+")) classes[static_cast<unsigned char>(c)] = kDelimiter;
    return classes;
}();

// The masks come to 7 and 3. ";" has class 4, so the first rule keeps it (4 & 7 is 4) and the
// second escapes it (4 & 3 is 0); "&" has class 8 and is in neither.
std::uint8_t keptClasses(QueryComponentRule rule) {
    switch (rule) {
        case QueryComponentRule::QueryAllowedWithoutDelimiters: return kUnreserved | kSlashOrQuestion | kSubDelimiter;
        case QueryComponentRule::UnreservedWithSlashAndQuestionMark: return kUnreserved | kSlashOrQuestion;
    }
    // A value outside the enumerators keeps nothing, so every byte would be escaped.
    return 0;
}

}  // namespace

bool isURLQueryAllowed(unsigned char c) { return kQueryClasses[c] != 0; }

bool isQueryComponentAllowed(unsigned char c, QueryComponentRule rule) {
    return (kQueryClasses[c] & keptClasses(rule)) != 0;
}

std::string percentEncodedQueryComponent(std::string_view text, QueryComponentRule rule) {
    // The mask is worked out once here, not again for each byte.
    const std::uint8_t kept = keptClasses(rule);
    return addingPercentEncoding(text, [kept](unsigned char c) { return (kQueryClasses[c] & kept) != 0; });
}

std::string addingPercentEncoding(std::string_view text, const std::function<bool(unsigned char)>& allowed) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // The byte must be unsigned before it is shifted: 0xE9 gives the digits 14 and 9, "%E9",
        // where a negative char would index outside kDigits.
        auto c = static_cast<unsigned char>(ch);
        if (allowed(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kDigits[c >> 4]);
            out.push_back(kDigits[c & 0x0F]);
        }
    }
    return out;
}

std::optional<std::string> removingPercentEncoding(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text. "%4" has size 2 and fails at i = 0, since 2 >= 2;
        // "%41" has size 3 and passes.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = base::hexDigitValue(text[i + 1]);
        int low = base::hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        // Together with the loop's own step this passes the whole escape. Decoded bytes are not
        // looked at again, so "%2541" becomes "%41" and not "A".
        i += 2;
    }
    // Checked only at the end because one character can span several escapes: "%C3%A9" is valid
    // although "%C3" alone is not.
    if (!isValidUTF8(out)) return std::nullopt;
    return out;
}

bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<std::uint8_t>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        std::uint32_t codePoint;
        // The high bits of the first byte give the sequence length, and its remaining bits start
        // the code point. A stray continuation byte (0x80 to 0xBF) or anything from 0xF8 up
        // matches no pattern and is refused.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            codePoint = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before the loop below reads its
        // bytes.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Indexed by length, the smallest code point that needs that many bytes. C0 80 decodes to
        // 0, below 0x80, and is refused as overlong.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[length] || codePoint > 0x10FFFF) return false;
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
        i += length;
    }
    return true;
}

}  // namespace net
