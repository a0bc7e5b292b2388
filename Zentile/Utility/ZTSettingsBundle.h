#pragma once
// Where the application's settings bundle lives and what its property lists declare. The platform's resource
// lookup finds files only, and the settings bundle is a directory.
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace zentile {

namespace ZTSettingsBundle {

// The main bundle's "Settings.bundle" directory, or nullopt.
std::optional<std::string> path();
// The "PreferenceSpecifiers" of the property list at that path; empty when the file is missing or holds none.
base::Array preferenceSpecifiers(const std::string& plistPath);

}  // namespace ZTSettingsBundle

}  // namespace zentile
