/*
 * Percent-encodes text for one query value, including the delimiters a query may otherwise
 * contain: "a&b=c" becomes "a%26b%3Dc".
 */
#include "URLs/NSString+TOVEncoding.h"

#include "net/PercentEncoding.h"

std::string stringByApplyingQueryURLEncoding(std::string_view text) {
    return net::addingPercentEncoding(text, [](unsigned char c) {
        return c != '&' && c != '=' && c != '+' && net::isURLQueryAllowed(c);
    });
}
