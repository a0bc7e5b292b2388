#pragma once
// The application's additions to the framework's identifier: parsing that never raises, and an upper-case text
// form. Safe on any thread.
#include <optional>
#include <string>

#include "Zentile/Utility/ZTGuid.h"

namespace orvix {

// The identifier of a text in the 8-4-4-4-12 form; the fallback (none unless given) for an absent or malformed text.
zentile::ZTGuid::Ref safeGuidWithString(const std::optional<std::string>& string, zentile::ZTGuid::Ref fallback = nullptr);
std::string stringValueToUpper(const zentile::ZTGuid& guid, bool toUpper);

}  // namespace orvix
