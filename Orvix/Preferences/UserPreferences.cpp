/*
 * Reads the application's settings from the standard user defaults and turns unusable values into
 * defaults or none. Nothing is cached, so a changed setting counts from the next call. The numeric
 * settings share one reader that accepts numbers and numeric text, and each caller applies its own
 * range.
 */
#include "Orvix/Preferences/UserPreferences.h"

#include "platform/base/UserDefaults.h"

#include <cstdlib>

namespace orvix {

namespace {

bool boolPreference(const char* key) { return base::UserDefaults::standardUserDefaults()->boolForKey(key); }

// A number, or text that reads whole as one.
std::optional<double> numberPreference(const char* key) {
    const base::Value value = base::UserDefaults::standardUserDefaults()->objectForKey(key);
    if (value.isInteger() || value.isDouble()) return value.doubleValue();
    if (auto text = value.text()) {
        char* end = nullptr;
        const double read = std::strtod(text->c_str(), &end);
        // The whole text must be consumed: "15" gives 15, while "15s" stops at the "s" and an
        // empty text reads nothing, so both give none.
        if (end && end != text->c_str() && *end == '\0') return read;
    }
    return std::nullopt;
}

}  // namespace

bool UserPreferences::shouldShowThumbnails() { return boolPreference(UserDefaultShowThumbnails); }
bool UserPreferences::showDemoServers() { return boolPreference(UserDefaultDemoServerMode); }
bool UserPreferences::isLoggingEnabled() { return boolPreference(UserDefaultLogging); }
bool UserPreferences::shouldPromptForServer() { return boolPreference(UserDefaultPromptForServer); }

std::optional<std::string> UserPreferences::contactURL() {
    // A variable that is set but empty counts as not set, and the stored setting is tried next.
    if (const char* variable = std::getenv("ZT_CONTACT_URL"); variable && *variable) return std::string(variable);
    auto setting = base::UserDefaults::standardUserDefaults()->objectForKey(UserDefaultContactURL).text();
    if (setting && !setting->empty()) return *setting;
    return std::nullopt;
}

double UserPreferences::connectionTimeout() {
    const auto seconds = numberPreference(UserDefaultConnectionTimeout);
    // The range test is negated as a whole so that NaN, which strtod can read from text, fails it
    // too. 600 is kept; 0 and 601 give the default of 15.
    if (!seconds || !(*seconds >= 1 && *seconds <= 600)) return kDefaultConnectionTimeout;
    return *seconds;
}

std::size_t UserPreferences::clientDataDownloadLimit() {
    auto megabytes = numberPreference(UserDefaultClientDataDownloadLimit);
    if (!megabytes || !(*megabytes >= 1 && *megabytes <= 4096)) megabytes = kDefaultClientDataDownloadLimitMB;
    // Fractions count: 1.5 gives 1572864 bytes, and the default of 64 gives 67108864.
    return static_cast<std::size_t>(*megabytes * 1024 * 1024);
}

std::optional<std::string> UserPreferences::nusaDictationAccountName() {
    return base::UserDefaults::standardUserDefaults()->stringForKey(UserDefaultNusaUsername);
}

}  // namespace orvix
