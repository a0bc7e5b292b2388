#pragma once
// The NSError (TOVExtension) category: errors whose user information holds only their text for people.
#include <string>

#include "base/Exception.h"

base::Error tovErrorWithDomain(const std::string& domain, long long code, const std::string& localizedDescription);
