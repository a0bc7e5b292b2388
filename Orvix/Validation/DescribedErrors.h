#pragma once
// The NSError (TOVExtension) category: errors whose user information holds only their text for people.
#include <string>

#include "platform/base/Exception.h"

namespace orvix {

base::Error tovErrorWithDomain(const std::string& domain, long long code, const std::string& localizedDescription);

}  // namespace orvix
