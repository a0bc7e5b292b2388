#pragma once
// Small helpers shared by the state classes.
#include <optional>
#include <string>
#include <string_view>

#include "base/Exception.h"
#include "Utility/NSString+NSStringAdditions.h"

namespace ztstate {

[[noreturn]] inline void raise(const char* name, std::string reason) { throw base::Exception(name, std::move(reason)); }

// Without leading and trailing white space and line ends.
inline std::string trimmed(std::string_view text) { return trimWhitespace(text); }

// How an absent text prints in descriptions and log lines.
inline std::string printable(const std::optional<std::string>& text) { return text ? *text : std::string("(null)"); }

}  // namespace ztstate
