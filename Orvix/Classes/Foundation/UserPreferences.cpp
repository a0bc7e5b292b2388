/*
 * Turns stored settings into typed values. The yes/no settings go through one shared helper, while
 * the connection timeout is checked for type and range first, so a caller gets a number from 1 to
 * 600 or the default.
 */
#include "Foundation/UserPreferences.h"

#include "base/UserDefaults.h"

#include <cstdlib>

namespace {

bool boolPreference(const char* key) { return base::UserDefaults::standardUserDefaults()->boolForKey(key); }

}  // namespace

bool UserPreferences::shouldShowThumbnails() { return boolPreference(UserDefaultShowThumbnails); }
bool UserPreferences::showDemoServers() { return boolPreference(UserDefaultDemoServerMode); }
bool UserPreferences::isLoggingEnabled() { return boolPreference(UserDefaultLogging); }
bool UserPreferences::shouldPromptForServer() { return boolPreference(UserDefaultPromptForServer); }

// Takes a number, or a text that is a number to its last character: "45" gives 45, while "45s" and
// "" leave the default.
double UserPreferences::connectionTimeout() {
    const base::Value value = base::UserDefaults::standardUserDefaults()->objectForKey(UserDefaultConnectionTimeout);
    std::optional<double> seconds;
    if (value.isInteger() || value.isDouble()) {
        seconds = value.doubleValue();
    } else if (auto text = value.text()) {
        char* end = nullptr;
        const double read = std::strtod(text->c_str(), &end);
        if (end && end != text->c_str() && *end == '\0') seconds = read;
    }
    // The negated test also catches NaN, which strtod reads from "nan" and which fails both
    // comparisons. 0.5 and 601 give the default, 1 and 600 pass.
    if (!seconds || !(*seconds >= 1 && *seconds <= 600)) return kDefaultConnectionTimeout;
    return *seconds;
}

std::optional<std::string> UserPreferences::nusaDictationAccountName() {
    return base::UserDefaults::standardUserDefaults()->stringForKey(UserDefaultNusaUsername);
}
