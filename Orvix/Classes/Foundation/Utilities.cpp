/*
 * Reads the display name from the main bundle and the plug-in names from the shared configuration.
 */
#include "Foundation/Utilities.h"

#include "Foundation/AppConfiguration.h"
#include "base/Bundle.h"

std::optional<std::string> Utilities::productName() {
    return base::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleDisplayName").text();
}

std::vector<std::string> Utilities::getCompatiblePluginNames() {
    const auto& setting = AppConfiguration::sharedAppConfiguration()->compatiblePluginNames();
    if (!setting) return {};
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t comma = setting->find(','); comma != std::string::npos; comma = setting->find(',', start)) {
        names.push_back(setting->substr(start, comma - start));
        start = comma + 1;
    }
    // The rest after the last comma is added even when empty: "a,,b" gives "a", "", "b", and "a,"
    // gives "a", "".
    names.push_back(setting->substr(start));
    return names;
}
