/*
 * Decodes hexadecimal text two characters at a time, tolerating bad digits instead of rejecting
 * the text.
 */
#include "Orvix/Conversions/HexText.h"

#include <cstdint>
#include <vector>

#include "platform/base/TextValues.h"

namespace orvix {

std::optional<base::Data> dataFromHexadecimalString(const std::string& string) {
    if (string.empty()) return std::nullopt;
    std::size_t at = string.compare(0, 2, "0x") == 0 ? 2 : 0;
    std::vector<std::uint8_t> bytes;
    // Rounded up for an odd last character: "0x1A3" has three digits and gives two bytes, 0x1A and
    // 0x03. A bare "0x" gives empty data, not an absent result.
    bytes.reserve((string.size() - at + 1) / 2);
    for (; at < string.size(); at += 2) {
        int value = 0;
        for (std::size_t k = at; k < at + 2 && k < string.size(); ++k) {
            int digit = base::hexDigitValue(string[k]);
            if (digit < 0) break;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return base::Data(std::move(bytes));
}

}  // namespace orvix
