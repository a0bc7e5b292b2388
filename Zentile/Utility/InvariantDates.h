#pragma once
// The NSDate (ZTUtils) category: dates in the invariant text form of the typed value converters,
// "2021-03-04T05:06:07+0100" (the offset of the device's time zone, no colon). One formatter serves the process; it is
// made on first use and only read afterwards, so these are safe on any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace zentile {

inline constexpr const char* kInvariantDateFormat = "yyyy-MM-dd'T'HH:mm:ssZZ";

// nullopt when the text does not match the format.
std::optional<base::Date> dateWithInvariantFormatString(std::string_view text);
std::string stringWithInvariantFormat(const base::Date& date);

}  // namespace zentile
