/*
 * Fills a localised connection-failure message through a small format reader of its own. The
 * format is scanned once from left to right and arguments go straight to the output, so a "%"
 * inside a URL is not interpreted.
 */
#include "Orvix/Conversions/OrvixLocalizedStringUtil.h"

#include <vector>

#include "platform/base/Bundle.h"

namespace orvix {

namespace {

constexpr const char* kConnectionFailure =
    "Failed to connect to: %@\n\nPlease check:\n1. You have Wi-Fi or 3G enabled\n2. Server settings are correct%@";

}  // namespace

std::string OrvixLocalizedStringUtil::fillFormat(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out.push_back(format[i]);
            continue;
        }
        if (format[i + 1] == '@') {
            // A placeholder without an argument vanishes from the output, but still counts.
            if (next < arguments.size()) out += arguments[next];
            ++next;
            ++i;
        } else if (format[i + 1] == '%') {
            out.push_back('%');
            ++i;
        } else if (i + 3 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9' && format[i + 2] == '$' &&
                   format[i + 3] == '@') {
            // Numbered placeholders count from 1 and leave the running position alone: with "a"
            // and "b", "%2$@ %@" gives "b a".
            std::size_t index = static_cast<std::size_t>(format[i + 1] - '1');
            if (index < arguments.size()) out += arguments[index];
            i += 3;
        } else {
            // An unknown sequence stays as written; its next character is handled on the following
            // pass.
            out.push_back('%');
        }
    }
    return out;
}

std::string OrvixLocalizedStringUtil::localizedStringForUrl(const std::string& url, const std::string& errorMessage) {
    return fillFormat(base::Bundle::mainBundle()->localizedString(kConnectionFailure), {url, errorMessage});
}

}  // namespace orvix
