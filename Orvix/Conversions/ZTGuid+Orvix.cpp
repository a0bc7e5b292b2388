/*
 * Wraps the framework's identifier parser and text form; a parse counts only when it both succeeds
 * and yields an object.
 */
#include "Orvix/Conversions/ZTGuid+Orvix.h"

#include "platform/base/TextValues.h"

namespace orvix {

using namespace zentile;

ZTGuid::Ref safeGuidWithString(const std::optional<std::string>& string, ZTGuid::Ref fallback) {
    ZTGuid::Ref parsed;
    if (ZTGuid::tryParseGuid(string, parsed) && parsed) return parsed;
    return fallback;
}

std::string stringValueToUpper(const ZTGuid& guid, bool toUpper) {
    return toUpper ? base::asciiUppercased(guid.stringValue()) : guid.stringValue();
}

}  // namespace orvix
