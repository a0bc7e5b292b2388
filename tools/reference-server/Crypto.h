#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace refserver {

// Small wrappers over OpenSSL: digests, constant-time comparison, base64 and random tokens.
std::string sha256(std::string_view data);                 // 32 raw bytes
std::string toHex(std::string_view bytes);                 // lower-case
std::optional<std::string> fromHex(std::string_view hex);  // raw bytes, nothing on bad input
bool constantTimeEquals(std::string_view a, std::string_view b);
std::optional<std::string> base64Decode(std::string_view text); // standard alphabet, padded; blanks trimmed
std::string randomHex(size_t bytes);                       // fresh random bytes, hex-encoded
std::string randomGuidText();                              // version-4 style, 36 lower-case characters

} // namespace refserver
