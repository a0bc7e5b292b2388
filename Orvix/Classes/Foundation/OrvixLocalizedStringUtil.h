#pragma once
// The text shown when the application cannot reach a server. Safe on any thread.
#include <string>

#include "base/Object.h"

class OrvixLocalizedStringUtil : public base::Object {
public:
    // The localised form of "Failed to connect to: %@\n\nPlease check:\n1. You have Wi-Fi or 3G enabled\n2. Server
    // settings are correct%@" (the whole text is the key) filled with the URL text and the message, in that order.
    static std::string localizedStringForUrl(const std::string& url, const std::string& errorMessage);

private:
    OrvixLocalizedStringUtil() = default;
};
