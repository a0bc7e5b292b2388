#pragma once
// The NSString (ZTUtils) category: the framework's text helpers. Positions and lengths count 16-bit text units, as the
// phone platform's text type does (a character outside the Basic Multilingual Plane counts 2), although our texts are
// UTF-8. "Not found" is ZTNotFound, the largest signed 64-bit integer. An absent search argument is std::nullopt; the
// empty text is found nowhere. All of them are stateless and safe on any thread.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Data.h"
#include "platform/base/Value.h"

namespace zentile {

inline constexpr std::int64_t ZTNotFound = std::numeric_limits<std::int64_t>::max();

// Without leading and trailing white space and line breaks (Unicode's, not only ASCII's).
std::string trim(std::string_view text);

std::int64_t indexOf(std::string_view text, const std::optional<std::string>& what);
std::int64_t lastIndexOf(std::string_view text, const std::optional<std::string>& what);
// Everything before the first occurrence; nullopt when absent.
std::optional<std::string> leftOf(std::string_view text, const std::optional<std::string>& what);
// Everything from one character past the start of the first occurrence, so for a one-character argument the text
// after it; nullopt when absent.
std::optional<std::string> rightOf(std::string_view text, const std::optional<std::string>& what);

// Splits at every delimiter, then each item at every separator; an item of exactly two parts adds key -> value
// (later keys replace earlier values), any other item is skipped. Nothing is trimmed.
base::Dictionary convertToDictionaryWithKeyValueSeparator(std::string_view text, std::string_view separator = "=",
                                                          std::string_view delimiter = ";");

// Standard RFC 4648 base64 with padding and no line breaks; empty input gives nullopt, not an empty text.
std::optional<std::string> encodeBase64WithString(std::string_view text);
std::optional<std::string> encodeBase64WithData(const base::Data& data);
// Lenient decoding: white space is skipped and "=" is skipped wherever it may stand, but "=" one character into a
// group, a character outside the alphabet, or a text that is not ASCII gives nullopt. Bits of an incomplete last
// byte are dropped, so a single data character gives empty data.
std::optional<base::Data> decodeBase64WithString(const std::optional<std::string>& text);

// The platform's reading of a text as a boolean: true when the text begins, after blanks, an optional sign and
// leading zeros, with "Y", "y", "T", "t" or a digit from 1 to 9; false otherwise (also for nullopt or "").
bool textBoolValue(const std::optional<std::string>& text);
// The platform's reading of a text as a number: the longest decimal prefix after leading blanks (an optional sign,
// digits, a point, an exponent); 0 when there is none.
double textDoubleValue(std::string_view text);

}  // namespace zentile
