#include "Xml/ZTXmlEscaping.h"

#include <array>
#include <cstdint>

namespace {

// 0: copy as is; 1: ASCII that needs a look (specials, controls); 2: start of a multi-byte sequence or invalid.
constexpr std::array<std::uint8_t, 256> makeClassTable() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = 1;
    table['"'] = table['&'] = table['\''] = table['<'] = table['>'] = 1;
    for (int c = 0x80; c < 0x100; ++c) table[c] = 2;
    return table;
}
constexpr auto kClass = makeClassTable();

inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at s[i] that XML allows, or 0 when the bytes there must be dropped;
// `skip` receives how many bytes to drop in that case.
std::size_t allowedSequence(std::string_view s, std::size_t i, std::size_t& skip) {
    const auto c0 = static_cast<unsigned char>(s[i]);
    const std::size_t left = s.size() - i;
    auto cont = [&](std::size_t k) { return k < left && isContinuation(static_cast<unsigned char>(s[i + k])); };
    skip = 1;
    if (c0 >= 0xC2 && c0 <= 0xDF) return cont(1) ? 2 : 0;
    if (c0 >= 0xE0 && c0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c0 == 0xE0 && c1 < 0xA0) return 0;  // overlong
        if (c0 == 0xED && c1 >= 0xA0) {          // a surrogate code point
            skip = 3;
            return 0;
        }
        if (c0 == 0xEF && c1 == 0xBF && static_cast<unsigned char>(s[i + 2]) >= 0xBE) {  // U+FFFE, U+FFFF
            skip = 3;
            return 0;
        }
        return 3;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        const auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c0 == 0xF0 && c1 < 0x90) return 0;  // overlong
        if (c0 == 0xF4 && c1 >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

void ZTXmlAppendEscaped(std::string& out, std::string_view s, ZTXmlEscapeContext context) {
    const bool attribute = context == ZTXmlEscapeContext::Attribute;
    std::size_t runStart = 0;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::uint8_t cls = kClass[c];
        if (cls == 0) {
            ++i;
            continue;
        }
        if (cls == 2) {
            std::size_t skip = 1;
            if (std::size_t length = allowedSequence(s, i, skip)) {
                i += length;
                continue;
            }
            out.append(s.data() + runStart, i - runStart);
            i += skip;
            runStart = i;
            continue;
        }
        const char* replacement = nullptr;
        switch (c) {
            case '"': replacement = "&quot;"; break;
            case '&': replacement = "&amp;"; break;
            case '\'': replacement = "&apos;"; break;
            case '<': replacement = "&lt;"; break;
            case '>': replacement = "&gt;"; break;
            case '\r': replacement = "&#13;"; break;
            case '\t': replacement = attribute ? "&#9;" : nullptr; break;
            case '\n': replacement = attribute ? "&#10;" : nullptr; break;
            default: replacement = ""; break;  // a control character XML does not allow: dropped
        }
        if (!replacement) {  // tab or line feed in text: kept as is
            ++i;
            continue;
        }
        out.append(s.data() + runStart, i - runStart);
        out.append(replacement);
        ++i;
        runStart = i;
    }
    out.append(s.data() + runStart, n - runStart);
}
