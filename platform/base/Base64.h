#pragma once
// Base64 of RFC 4648 (standard alphabet, with padding, no line breaks). Safe on any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Data.h"

namespace base {

std::string base64Encode(const Data& data);
std::string base64Encode(std::string_view bytes);
// nullopt for anything but canonical base64: a length that is not a multiple of four, a character outside the
// alphabet (white space included), misplaced padding, or padding bits that are not zero.
std::optional<Data> base64Decode(std::string_view text);

}  // namespace base
