#pragma once
// How the HTTP client writes request parameters: as a query or form body ("a=1&b=x%26y"), or as a JSON body.
//
// Pure functions, safe on any thread. Parameters keep their insertion order. Values: texts as they are, numbers
// in their shortest form, booleans as 1 and 0, null as the bare key; arrays become "key[]=..." pairs and
// dictionaries "key[inner]=..." pairs. Dates, data, URLs and objects have no form encoding (see below).
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace net {

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") and "/" and "?" percent-escaped, so
// "&", "=" and "+" in a value arrive intact.
std::string percentEscapedQueryComponent(std::string_view text);

// "key=value" pairs joined with "&". Raises NSInvalidArgumentException for a value that has no form encoding
// (a date, data or an object); a URL is written as its text.
std::string formEncodedParameters(const base::Dictionary& parameters);

// A JSON object in the dictionary's order. Data becomes base64 text, a date its seconds since 1970, a URL its text;
// an object raises NSInvalidArgumentException. Bytes that are not UTF-8 in texts are replaced (U+FFFD), never
// thrown over, because texts may come from a server.
std::string jsonEncodedParameters(const base::Dictionary& parameters);

}  // namespace net
