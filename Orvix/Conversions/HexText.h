#pragma once
// The NSString (Orvix) category: hexadecimal text to bytes (the study manager's thumbnails arrive so). Stateless; safe
// on any thread.
#include <optional>
#include <string>

#include "platform/base/Data.h"

namespace orvix {

// Absent for the empty text. Otherwise an optional leading "0x" is skipped and each pair of characters gives one
// byte, read in base 16 from its first character up to the first one that is not a hexadecimal digit (a pair that
// starts with a non-digit gives 0); an odd last character is read alone. The text is expected to be ASCII.
std::optional<base::Data> dataFromHexadecimalString(const std::string& string);

}  // namespace orvix
