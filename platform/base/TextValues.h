#pragma once
// The platform's readings of a text as a truth value or an integer, for texts that servers write in XML and state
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

}  // namespace base
