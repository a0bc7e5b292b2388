#pragma once
// Typed reads and writes of the standard user defaults that make sure the settings bundle's declared defaults are
// registered first: before a read or write of a key that no domain holds, the defaults of "Settings.bundle/
// Root.plist" and of its child panes are registered (child panes before their parent) and saved. Writes are saved
// at once. Safe on any thread, as the user defaults are.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class ZTUserDefaults : public base::Object {
public:
    // Registers the defaults of that property list of the settings bundle and of its child panes, then saves.
    static void _writeDefaults(const std::string& plistName);

    static std::optional<std::string> stringForKey(const std::string& key);
    static bool boolForKey(const std::string& key);
    static std::int64_t integerForKey(const std::string& key);
    static float floatForKey(const std::string& key);
    static void writeStringForKey(const std::string& key, const std::string& value);
    static void writeBoolForKey(const std::string& key, bool value);
    static void writeIntegerForKey(const std::string& key, std::int64_t value);
    static void writeFloatForKey(const std::string& key, float value);

private:
    ZTUserDefaults() = default;
    static void registerDefaultsIfMissing(const std::string& key);
};

}  // namespace zentile
