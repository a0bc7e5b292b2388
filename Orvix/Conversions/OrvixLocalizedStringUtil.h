#pragma once
// The text shown when the application cannot reach a server. Safe on any thread.
#include <string>
#include <vector>

#include "platform/base/Object.h"

namespace orvix {

class OrvixLocalizedStringUtil : public base::Object {
public:
    // The localised form of "Failed to connect to: %@\n\nPlease check:\n1. You have Wi-Fi or 3G enabled\n2. Server
    // settings are correct%@" (the whole text is the key) filled with the URL text and the message, in that order.
    static std::string localizedStringForUrl(const std::string& url, const std::string& errorMessage);
    // Fills "%@" in order, or "%1$@", "%2$@" where a translation reorders them; "%%" is a percent sign. An
    // argument is inserted as it is, never read as a format.
    static std::string fillFormat(const std::string& format, const std::vector<std::string>& arguments);

private:
    OrvixLocalizedStringUtil() = default;
};

}  // namespace orvix
