// Texts from servers and launch addresses: protocol versions, launch URLs and their queries.
//
// - A version parses from any text; its printed form parses back to the same printed form, and the text order
//   it is compared by is total (of two versions, one is always same or newer than the other).
// - Query decoding accepts any text; what it decodes encodes and decodes back to the same parameters, and an
//   encoded key or value never holds a character that would add or split a parameter.
// - Lenient URL parsing accepts any text; a URL it gives parses again to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Orvix/Configuration/Version.h"
#include "Orvix/URLs/QueryParameters.h"
#include "Orvix/URLs/QueryTextEncoding.h"
#include "Orvix/URLs/URLHelpers.h"
#include "platform/net/URL.h"

using namespace orvix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto version = Version::versionFromString(text);
    auto reparsed = Version::versionFromString(version->toString());
    if (reparsed->toString() != version->toString()) std::abort();
    auto half = Version::versionFromString(text.substr(0, size / 2));
    if (!version->isSameOrNewerThan(*version)) std::abort();
    if (!version->isSameOrNewerThan(*half) && !half->isSameOrNewerThan(*version)) std::abort();

    auto parameters = tovDecodeURLParameters(text);
    std::string query = tovEncodeURLParameters(parameters);
    if (!parameters.empty()) {
        if (query.empty() || query[0] != '?') std::abort();
        if (!(tovDecodeURLParameters(query.substr(1)) == parameters)) std::abort();
    }
    for (const auto& [key, value] : parameters) {
        for (const std::string& part : {stringByApplyingQueryURLEncoding(key),
                                        stringByApplyingQueryURLEncoding(value.textValue())})
            if (part.find_first_of("&=+# ") != std::string::npos) std::abort();
    }

    if (auto url = URLFromUnencodedString(text)) {
        auto again = net::URL::parse(url->absoluteString());
        if (!again || again->absoluteString() != url->absoluteString()) std::abort();
    }
    return 0;
}
