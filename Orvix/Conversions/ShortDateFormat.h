#pragma once
// The NSDateFormatter (TOVExtension) category: the short numeric date of the current locale (year, month, day). Safe on
// any thread.
#include <memory>
#include <string>

#include "platform/base/DateFormatter.h"

namespace orvix {

// The date pattern the platform derives from the template "yyyyMMdd" for the current locale ("MM/dd/yyyy" in the
// POSIX locale).
std::string tov_localizedShortDateFormat();
// A new formatter with that pattern.
std::shared_ptr<base::DateFormatter> tov_localizedShortDateFormatter();

}  // namespace orvix
