/*
 * Turns hexadecimal text, with or without a leading "0x", into bytes, two digits at a time.
 */
#include "Conversions/NSString+Orvix.h"

#include <cstdint>
#include <vector>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<base::Data> dataFromHexadecimalString(const std::string& string) {
    if (string.empty()) return std::nullopt;
    std::size_t at = string.compare(0, 2, "0x") == 0 ? 2 : 0;
    std::vector<std::uint8_t> bytes;
    bytes.reserve((string.size() - at + 1) / 2);
    // An odd last digit forms a byte by itself: "0x1af" gives 1a and 0f. A pair ends at its first
    // non-hexadecimal character and keeps the value read up to there.
    for (; at < string.size(); at += 2) {
        int value = 0;
        for (std::size_t k = at; k < at + 2 && k < string.size(); ++k) {
            int digit = hexDigit(string[k]);
            if (digit < 0) break;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return base::Data(std::move(bytes));
}
