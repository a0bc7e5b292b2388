#pragma once
// The application's additions to the framework's identifier: parsing that never raises, and an upper-case text
// form. Safe on any thread.
#include <optional>
#include <string>

#include "Utility/ZTGuid.h"

// The identifier of a text in the 8-4-4-4-12 form; the fallback (none unless given) for an absent or malformed text.
ZTGuid::Ref safeGuidWithString(const std::optional<std::string>& string, ZTGuid::Ref fallback = nullptr);
std::string stringValueToUpper(const ZTGuid& guid, bool toUpper);
