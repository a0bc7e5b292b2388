/*
 * Gives typed access to the standard user defaults, backed by the defaults that the settings
 * bundle declares. Each typed read or write first probes its key, and a null answer starts a walk
 * of the bundle from Root.plist before the real access runs. The walk is recursive:
 * collectDefaults fills one list's map and calls _writeDefaults for each child pane, which starts
 * a map of its own.
 */
#include "Zentile/Utility/ZTUserDefaults.h"

#include "Zentile/Utility/ZTSettingsBundle.h"
#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"

namespace zentile {

namespace {

std::shared_ptr<base::UserDefaults> defaults() { return base::UserDefaults::standardUserDefaults(); }

void collectDefaults(const std::string& plistName, base::Dictionary& into) {
    const std::string settings = base::Bundle::mainBundle()->bundlePath() + "/Settings.bundle/";
    for (const auto& specifier : ZTSettingsBundle::preferenceSpecifiers(settings + plistName)) {
        const base::Dictionary* entry = specifier.dictionary();
        if (!entry) continue;
        auto type = (*entry)["Type"].text();
        auto file = (*entry)["File"].text();
        // The pane names its file without the extension: "Audio" leads to "Audio.plist". It is
        // registered here, inside the loop, so before the parent's own map.
        if (type && *type == "PSChildPaneSpecifier" && file) ZTUserDefaults::_writeDefaults(*file + ".plist");
        auto key = (*entry)["Key"].text();
        const base::Value* value = entry->find("DefaultValue");
        // Entries without a key or a default value, such as plain headings, add nothing.
        if (key && value) into.set(*key, *value);
    }
}

}  // namespace

void ZTUserDefaults::_writeDefaults(const std::string& plistName) {
    base::Dictionary map;
    collectDefaults(plistName, map);
    defaults()->registerDefaults(map);
    defaults()->synchronize();
}

void ZTUserDefaults::registerDefaultsIfMissing(const std::string& key) {
    // A key that the bundle does not declare stays null, so each read of it repeats the walk until
    // a value is stored.
    if (defaults()->objectForKey(key).isNull()) _writeDefaults("Root.plist");
}

std::optional<std::string> ZTUserDefaults::stringForKey(const std::string& key) {
    registerDefaultsIfMissing(key);
    return defaults()->stringForKey(key);
}

bool ZTUserDefaults::boolForKey(const std::string& key) {
    registerDefaultsIfMissing(key);
    return defaults()->boolForKey(key);
}

std::int64_t ZTUserDefaults::integerForKey(const std::string& key) {
    registerDefaultsIfMissing(key);
    return defaults()->integerForKey(key);
}

float ZTUserDefaults::floatForKey(const std::string& key) {
    registerDefaultsIfMissing(key);
    return static_cast<float>(defaults()->doubleForKey(key));
}

void ZTUserDefaults::writeStringForKey(const std::string& key, const std::string& value) {
    // This comes before the write because afterwards the key is no longer null and would not
    // trigger the registration.
    registerDefaultsIfMissing(key);
    defaults()->setObject(base::Value(value), key);
    defaults()->synchronize();
}

void ZTUserDefaults::writeBoolForKey(const std::string& key, bool value) {
    registerDefaultsIfMissing(key);
    defaults()->setBool(value, key);
    defaults()->synchronize();
}

void ZTUserDefaults::writeIntegerForKey(const std::string& key, std::int64_t value) {
    registerDefaultsIfMissing(key);
    defaults()->setInteger(value, key);
    defaults()->synchronize();
}

void ZTUserDefaults::writeFloatForKey(const std::string& key, float value) {
    registerDefaultsIfMissing(key);
    // Widening to double is exact, so floatForKey can narrow it back without loss.
    defaults()->setDouble(static_cast<double>(value), key);
    defaults()->synchronize();
}

}  // namespace zentile
