#pragma once
// The user's settings that the application asks about, read from the standard user defaults at every call (a key
// that neither the user nor the settings bundle set reads as NO, or absent). Safe on any thread.
#include <optional>
#include <string>

#include "base/Object.h"

// The user-default keys of the application.
inline constexpr const char* UserDefaultShowThumbnails = "show_thumbnails";
inline constexpr const char* UserDefaultDemoServerMode = "demo_server_mode";
inline constexpr const char* UserDefaultLogging = "logging_preference";
inline constexpr const char* UserDefaultPromptForServer = "prompt_for_server_preference";
inline constexpr const char* UserDefaultNusaUsername = "nusa_username_preference";
inline constexpr const char* UserDefaultStoredMostRecentServer = "stored_most_recent_server";
inline constexpr const char* UserDefaultVersion = "version_preference";
inline constexpr const char* UserDefaultServerVersion = "server_version_preference";

class UserPreferences : public base::Object {
public:
    static bool shouldShowThumbnails();
    static bool showDemoServers();
    static bool isLoggingEnabled();
    static bool shouldPromptForServer();
    static std::optional<std::string> nusaDictationAccountName();

private:
    UserPreferences() = default;
};
