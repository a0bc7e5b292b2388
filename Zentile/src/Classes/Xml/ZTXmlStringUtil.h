#pragma once
// Small text helpers of the XML code: trimming as the platform trims (white space and line breaks of Unicode),
// UTF-8 / UTF-16 conversion (element-name escaping works on UTF-16 units) and the platform's lenient integer
// scanner.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ztxml {

// Without leading and trailing white space and line breaks (Unicode Z*, U+0009-U+000D, U+0085).
std::string_view trimWhitespace(std::string_view text);

// UTF-16 units of a UTF-8 text; malformed bytes become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// UTF-8 of UTF-16 units; surrogate pairs are joined, a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view units);
// Appends the UTF-8 form of one code point (below 0x110000, not a surrogate).
void appendUtf8(std::string& out, char32_t codePoint);
// The number of UTF-16 units the UTF-8 text takes.
std::size_t utf16Length(std::string_view text);

// The platform's integer scanner: leading white space skipped, an optional sign, decimal digits, anything after
// them ignored; beyond the signed 32-bit range the nearest bound. nullopt when no digit follows.
std::optional<std::int32_t> scanInt32(std::string_view text);

}  // namespace ztxml
