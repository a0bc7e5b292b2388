/*
 * Converts identifiers between sixteen raw bytes and their hyphenated text, and makes new ones
 * from OpenSSL's random bytes. What UUIDString writes, fromString reads back to an equal value.
 */
#include "platform/base/UUID.h"

#include <openssl/rand.h>

#include "platform/base/Exception.h"

namespace base {

UUID UUID::random() {
    Bytes bytes;
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw Exception(NSInternalInconsistencyException, "No random bytes for a UUID");
    // The top four bits become 0100, the rest stays random: 0xAB turns into 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return UUID(bytes);
}

std::string UUID::UUIDString() const {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < _bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[_bytes[i] >> 4];
        out += digits[_bytes[i] & 0x0F];
    }
    return out;
}

std::optional<UUID> UUID::fromString(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    std::size_t b = 0;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Reading text[i + 1] stays in bounds: the groups between hyphens have even lengths (8, 4,
        // 4, 4, 12), so the last pair starts at 34. The 32 digits fill the sixteen bytes exactly.
        int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[b++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return UUID(bytes);
}

}  // namespace base
