#pragma once
// The text form of an identity key: the SHA-512 digest of the key's input written as "<", the 64 bytes as
// lower-case hexadecimal in 16 groups of 8 digits with one blank between groups, and ">" (145 characters).
// Stateless; safe on any thread.
#include <optional>
#include <string>
#include <string_view>

namespace orvix {

std::string identityKeyForInput(std::string_view input);
// Appends one input text: the text as it is, or "(null)" when it is absent (an empty text adds nothing).
void appendIdentityKeyInput(std::string& input, const std::optional<std::string>& text);

}  // namespace orvix
