#pragma once
// The platform's text toolbox: readings of a text as a truth value, an integer or a hexadecimal digit, for texts that
// servers write in XML and state trees, the comparing, lower- and upper-casing and trimming of ASCII texts (protocol
// names, attribute values, field names, hexadecimal digits) that every layer shares, and the case-blind order of texts
// that people write. Stateless; safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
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

// An ASCII capital in lower case; every other byte (UTF-8's included) as it is, whatever the process's locale.
constexpr char asciiLowercase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The text with its ASCII capitals in lower case.
std::string asciiLowercased(std::string_view text);
// Whether two texts are equal once their ASCII capitals are in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// An ASCII small letter in upper case; every other byte as it is, whatever the process's locale.
constexpr char asciiUppercase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// The text with its ASCII small letters in upper case.
std::string asciiUppercased(std::string_view text);

// The order of two UTF-8 texts once both are case-folded by Unicode's full folding, for texts that people write
// (names, descriptions, codes they type): "MÜLLER" and "müller" tie, as do "Straße" and "STRASSE". Negative, 0 or
// positive.
int compareFoldingCase(std::string_view a, std::string_view b);

// The ASCII white space: blank, tab, line feed, vertical tab, form feed, carriage return.
inline constexpr std::string_view kASCIIWhitespace = " \t\n\v\f\r";
// The text without the given characters at either end (by default the ASCII white space).
std::string_view trimmed(std::string_view text, std::string_view characters = kASCIIWhitespace);

}  // namespace base
