#include "Zentile/Xml/ZTXmlEscaping.h"

#include "Zentile/Xml/ZTXmlOutput.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace zentile {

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

// Sixteen bytes at a time (GCC and Clang vector extensions: SSE2 on x86-64, NEON on ARM).
using Bytes16 = signed char __attribute__((vector_size(16)));

// True when one of the bytes needs a closer look: below 0x20, beyond 0x7F (negative as signed char), or one of
// the five specials.
inline bool needsLook(Bytes16 v) {
    const Bytes16 flagged = (v < 0x20) | (v == '"') | (v == '&') | (v == '\'') | (v == '<') | (v == '>');
    std::uint64_t low, high;
    std::memcpy(&low, &flagged, 8);
    std::memcpy(&high, reinterpret_cast<const char*>(&flagged) + 8, 8);
    return (low | high) != 0;
}

// Most values (numbers, names, guids) are plain ASCII without specials and are copied as they are.
bool isPlain(std::string_view s) {
    const char* p = s.data();
    const std::size_t n = s.size();
    if (n < 16) {
        // Short values (numbers, flags, names) are the most common: a look at each byte costs less than moving
        // them into a vector.
        std::uint8_t flagged = 0;
        for (std::size_t i = 0; i < n; ++i) flagged |= kClass[static_cast<unsigned char>(p[i])];
        return flagged == 0;
    }
    Bytes16 v;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        std::memcpy(&v, p + i, 16);
        if (needsLook(v)) return false;
    }
    if (i < n) {
        std::memcpy(&v, p + n - 16, 16);  // the last sixteen, overlapping what was seen
        if (needsLook(v)) return false;
    }
    return true;
}

}  // namespace

void ZTXmlAppendEscaped(ZTXmlOutput& out, std::string_view s, ZTXmlEscapeContext context) {
    if (isPlain(s)) {
        out.put(s);
        return;
    }
    const bool attribute = context == ZTXmlEscapeContext::Attribute;
    const std::size_t n = s.size();
    // One pass that copies as it scans; no byte grows to more than six ("&quot;").
    char* o = out.claim(n * 6);
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::uint8_t cls = kClass[c];
        if (cls == 0) {
            *o++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (cls == 2) {
            std::size_t skip = 1;
            if (std::size_t length = allowedSequence(s, i, skip)) {
                for (std::size_t k = 0; k < length; ++k) *o++ = s[i + k];
                i += length;
            } else {
                i += skip;  // not allowed in XML: dropped
            }
            continue;
        }
        ++i;
        std::string_view replacement;
        switch (c) {
            case '"': replacement = "&quot;"; break;
            case '&': replacement = "&amp;"; break;
            case '\'': replacement = "&apos;"; break;
            case '<': replacement = "&lt;"; break;
            case '>': replacement = "&gt;"; break;
            case '\r': replacement = "&#13;"; break;
            case '\t':
                if (!attribute) {
                    *o++ = '\t';
                    continue;
                }
                replacement = "&#9;";
                break;
            case '\n':
                if (!attribute) {
                    *o++ = '\n';
                    continue;
                }
                replacement = "&#10;";
                break;
            default: continue;  // a control character XML does not allow: dropped
        }
        std::memcpy(o, replacement.data(), replacement.size());
        o += replacement.size();
    }
    out.commit(o);
}

void ZTXmlAppendEscaped(std::string& out, std::string_view text, ZTXmlEscapeContext context) {
    ZTXmlOutput output(out);
    ZTXmlAppendEscaped(output, text, context);
}

}  // namespace zentile
