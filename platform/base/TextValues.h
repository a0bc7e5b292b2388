#pragma once
// The platform's readings of a text as a truth value, an integer or a hexadecimal digit, for texts that servers write in XML and state
// trees. Stateless; safe on any thread.
#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

// After leading white space, an optional sign and leading zeros, "Y", "y", "T", "t" or a digit 1 to 9 reads as
// true; anything else (the empty text included) as false.
bool textBoolValue(std::string_view text);

// The decimal integer at the start of the text, after leading white space and an optional sign, up to the first
// character that is no digit; 0 when there is no digit. nullopt when the digits do not fit 64 bits, so a caller
// never stores a clipped number.
std::optional<std::int64_t> textIntegerValue(std::string_view text);

// The value of a hexadecimal digit (either case), -1 for any other character.
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace base
