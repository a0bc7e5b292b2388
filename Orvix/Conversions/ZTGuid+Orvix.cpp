#include "Orvix/Conversions/ZTGuid+Orvix.h"

#include <algorithm>
#include <cctype>

namespace orvix {

using namespace zentile;

ZTGuid::Ref safeGuidWithString(const std::optional<std::string>& string, ZTGuid::Ref fallback) {
    ZTGuid::Ref parsed;
    if (ZTGuid::tryParseGuid(string, parsed) && parsed) return parsed;
    return fallback;
}

std::string stringValueToUpper(const ZTGuid& guid, bool toUpper) {
    std::string text = guid.stringValue();
    if (toUpper)
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace orvix
