#include "Foundation/UserPreferences.h"

#include "base/UserDefaults.h"

namespace {

bool boolPreference(const char* key) { return base::UserDefaults::standardUserDefaults()->boolForKey(key); }

}  // namespace

bool UserPreferences::shouldShowThumbnails() { return boolPreference(UserDefaultShowThumbnails); }
bool UserPreferences::showDemoServers() { return boolPreference(UserDefaultDemoServerMode); }
bool UserPreferences::isLoggingEnabled() { return boolPreference(UserDefaultLogging); }
bool UserPreferences::shouldPromptForServer() { return boolPreference(UserDefaultPromptForServer); }

std::optional<std::string> UserPreferences::nusaDictationAccountName() {
    return base::UserDefaults::standardUserDefaults()->stringForKey(UserDefaultNusaUsername);
}
