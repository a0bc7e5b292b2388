#pragma once
// The NSURL (TOVEncoding) category: query parameters to and from text, and URLs built with them. Stateless; safe on any
// thread.
#include <optional>
#include <string>

#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace orvix {

// "" for no parameters, else "?" and the entries joined by "&", each "key=value" from the key and the value's text
// (numbers in decimal, booleans as 1 or 0), both encoded with stringByApplyingQueryURLEncoding, in the
// dictionary's order.
std::string tovEncodeURLParameters(const base::Dictionary& parameters);

// The query (without its "?") split at "&"; a segment of exactly one "=" gives an entry with key and value
// percent-decoded (a later key replaces an earlier one). Segments without "=" or with more than one, and segments
// whose key or value does not decode, are skipped; "+" stays "+". No query gives no entries.
base::Dictionary tovDecodeURLParameters(const std::optional<std::string>& query);

// The text followed by the encoded parameters; nullopt when that is not a URL.
std::optional<net::URL> tovURLWithString(const std::string& string, const base::Dictionary& parameters = {});
// The same resolved against a base URL.
std::optional<net::URL> tovURLWithString(const std::string& string, const base::Dictionary& parameters,
                                         const net::URL& relativeToURL);

}  // namespace orvix
