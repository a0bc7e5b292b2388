#pragma once
// Text positions in the framework count 16-bit units, as the phone platform's text type does, while our texts are
// UTF-8. These helpers translate between the two. Invalid UTF-8 is read as U+FFFD per bad byte, so a position is
// always defined.
#include <cstddef>
#include <string>
#include <string_view>

namespace zentile {

namespace ztunicode {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// The number of 16-bit units in the first `byteCount` bytes of `utf8`.
std::size_t utf16Length(std::string_view utf8, std::size_t byteCount);

// Decodes the code point at `utf8[index]` and advances `index` past it.
char32_t decodeAt(std::string_view utf8, std::size_t& index);

// The length in bytes of the UTF-8 sequence that starts at `utf8[index]` (1 for a bad byte).
std::size_t sequenceLength(std::string_view utf8, std::size_t index);

}  // namespace ztunicode

}  // namespace zentile
