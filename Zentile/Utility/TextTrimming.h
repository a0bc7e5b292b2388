#pragma once
// The NSString (NSStringAdditions) category: trimming used for part parameters and converter input.
#include <string>
#include <string_view>

namespace zentile {

// A copy without leading and trailing white space and line breaks.
std::string trimWhitespace(std::string_view text);

}  // namespace zentile
