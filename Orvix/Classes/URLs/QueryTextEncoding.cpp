/*
 * Passes query text to the common percent encoder, which applies the QueryAllowedWithoutDelimiters
 * rule.
 */
#include "URLs/QueryTextEncoding.h"

#include "net/PercentEncoding.h"

std::string stringByApplyingQueryURLEncoding(std::string_view text) {
    return net::percentEncodedQueryComponent(text, net::QueryComponentRule::QueryAllowedWithoutDelimiters);
}
