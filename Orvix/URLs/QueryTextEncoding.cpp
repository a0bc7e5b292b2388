/*
 * Encodes a single key or value, delimiters included: "a&b=c" becomes "a%26b%3Dc". Whole queries
 * must not go through it, as their separators would be encoded too.
 */
#include "Orvix/URLs/QueryTextEncoding.h"

#include "platform/net/PercentEncoding.h"

namespace orvix {

std::string stringByApplyingQueryURLEncoding(std::string_view text) {
    return net::percentEncodedQueryComponent(text, net::QueryComponentRule::QueryAllowedWithoutDelimiters);
}

}  // namespace orvix
