#pragma once
// The user's settings that the application asks about, read from the standard user defaults at every call (a key
// that neither the user nor the settings bundle set reads as NO, or absent). Safe on any thread.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace orvix {

// The user-default keys of the application.
inline constexpr const char* UserDefaultShowThumbnails = "show_thumbnails";
inline constexpr const char* UserDefaultDemoServerMode = "demo_server_mode";
inline constexpr const char* UserDefaultLogging = "logging_preference";
inline constexpr const char* UserDefaultPromptForServer = "prompt_for_server_preference";
inline constexpr const char* UserDefaultNusaUsername = "nusa_username_preference";
inline constexpr const char* UserDefaultStoredMostRecentServer = "stored_most_recent_server";
inline constexpr const char* UserDefaultVersion = "version_preference";
inline constexpr const char* UserDefaultServerVersion = "server_version_preference";
inline constexpr const char* UserDefaultConnectionTimeout = "connection_timeout_preference";
inline constexpr const char* UserDefaultClientDataDownloadLimit = "client_data_download_limit_mb";
inline constexpr const char* UserDefaultContactURL = "contact_url";

class UserPreferences : public base::Object {
public:
    static bool shouldShowThumbnails();
    static bool showDemoServers();
    static bool isLoggingEnabled();
    static bool shouldPromptForServer();
    static std::optional<std::string> nusaDictationAccountName();
    // The contact page the help shows in place of the configuration's: ZT_CONTACT_URL, else the setting
    // "contact_url"; none when neither is set (a run against a server of its own points it at that server).
    static std::optional<std::string> contactURL();
    // Seconds a request to a server that does not answer waits before it fails: the setting (a number, or text
    // that reads as one, 1 to 600), else kDefaultConnectionTimeout.
    static constexpr double kDefaultConnectionTimeout = 15;
    static double connectionTimeout();
    // The largest picture, video or PDF of a study that a cell downloads, in bytes: the setting in megabytes (a
    // number, or text that reads as one, 1 to 4096), else kDefaultClientDataDownloadLimitMB. The whole item is held
    // in memory while it is shown (the picture, PDF and video decoders read their bytes from memory), so the
    // default is what a cell can show: a picture's file beyond it decodes to more pixels than a picture may have,
    // and a clip or document beyond it is no item to review in a cell.
    static constexpr double kDefaultClientDataDownloadLimitMB = 64;
    static std::size_t clientDataDownloadLimit();

private:
    UserPreferences() = default;
};

}  // namespace orvix
