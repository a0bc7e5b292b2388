#pragma once
// The NSString (NSStringAdditions) category: the name under which part parameters and converter input are trimmed.
#include <string>
#include <string_view>

#include "Zentile/Utility/TextHelpers.h"

namespace zentile {

// trim under the category's name: a copy without leading and trailing white space and line breaks.
inline std::string trimWhitespace(std::string_view text) { return trim(text); }

}  // namespace zentile
