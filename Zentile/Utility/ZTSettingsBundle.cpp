/*
 * Finds the settings bundle and reads the preference list out of a property list, answering a
 * failed search with nullopt or an empty array.
 */
#include "Zentile/Utility/ZTSettingsBundle.h"

#include <filesystem>
#include <system_error>

#include "platform/base/Bundle.h"
#include "platform/base/PropertyList.h"

namespace zentile {

namespace ZTSettingsBundle {

std::optional<std::string> path() {
    auto bundle = base::Bundle::mainBundle();
    if (auto found = bundle->pathForResource("Settings", "bundle")) return found;
    std::filesystem::path candidate = std::filesystem::path(bundle->bundlePath()) / "Settings.bundle";
    // With an error_code, is_directory reports a failed check as false and does not throw.
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error)) return candidate.string();
    return std::nullopt;
}

base::Array preferenceSpecifiers(const std::string& plistPath) {
    auto root = base::PropertyList::readFile(plistPath);
    if (!root || !root->dictionary()) return {};
    const base::Array* specifiers = (*root->dictionary())["PreferenceSpecifiers"].array();
    // A copy, so it outlives the property list read here.
    return specifiers ? *specifiers : base::Array{};
}

}  // namespace ZTSettingsBundle

}  // namespace zentile
