/*
 * Walks the settings lists depth-first and gathers their declared defaults into one dictionary.
 * tovSettingsBundleDefaults finds the root list in the main bundle and hands it to tovSetDefaults,
 * which starts collect with an empty chain. Child panes are merged at the point where they are
 * named, so a key further down the parent list still replaces a child's value.
 */
#include "Orvix/Configuration/SettingsBundleDefaults.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "Orvix/Logging/Logger.h"
#include "Zentile/Utility/ZTSettingsBundle.h"
#include "platform/base/Bundle.h"

namespace orvix {

using namespace zentile;

namespace {

constexpr const char* kCategory = "NSUserDefaults(TOVExtensions)";

void collect(base::Dictionary& defaults, const std::filesystem::path& file, std::vector<std::string>& reading) {
    // Normalised as text only, so "a/../b.plist" and "b.plist" count as one list; links on disk
    // are not followed.
    std::string key = file.lexically_normal().string();
    if (std::find(reading.begin(), reading.end(), key) != reading.end()) {
        Logger::logError("Settings pane " + file.filename().string() + " refers back to itself; skipped");
        return;
    }
    reading.push_back(key);
    for (const auto& specifier : ZTSettingsBundle::preferenceSpecifiers(file.string())) {
        const base::Dictionary* entry = specifier.dictionary();
        if (!entry) continue;
        if ((*entry)["Type"].text() == std::optional<std::string>("PSChildPaneSpecifier")) {
            auto child = (*entry)["File"].text();
            if (ZTAssertInClass(kCategory, child.has_value(), "Internal Error", "file != nil")) continue;
            collect(defaults, file.parent_path() / (*child + ".plist"), reading);
            continue;
        }
        auto name = (*entry)["Key"].text();
        const base::Value* value = entry->find("DefaultValue");
        if (name && value && !value->isNull()) defaults.set(*name, *value);
    }
    // The chain holds only the lists still open, so two entries may name the same pane without it
    // being taken for a loop.
    reading.pop_back();
}

}  // namespace

base::Dictionary tovSettingsBundleDefaults() {
    base::Dictionary defaults;
    auto root = std::filesystem::path(base::Bundle::mainBundle()->bundlePath()) / "Settings.bundle" / "Root.plist";
    tovSetDefaults(defaults, root.string());
    return defaults;
}

void tovSetDefaults(base::Dictionary& defaults, const std::string& preferencesFile) {
    std::vector<std::string> reading;
    collect(defaults, preferencesFile, reading);
}

}  // namespace orvix
