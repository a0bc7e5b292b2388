#pragma once
// Percent-encoding of URL components with the platform's character sets, and its reverse.
//
// Texts are UTF-8; encoding works on bytes, so every byte of a multi-byte character is encoded. Stateless: safe
// on any thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace net {

// The characters a URL's query may hold unencoded: ASCII letters and digits and !$&'()*+,-./:;=?@_~.
bool isURLQueryAllowed(unsigned char c);

// Which bytes a query's key or value keeps as they are. Every rule reads the one table of character classes
// behind isURLQueryAllowed, so a character is classed in one place for every query encoder of the program, and
// an escape mended there is mended for all of them. Neither rule keeps "&", "=", "+" or "#", so an encoded key
// or value can never add, split or alter parameters.
enum class QueryComponentRule {
    // The query-allowed set without "&", "=" and "+": the application's own parameters (share and report links).
    QueryAllowedWithoutDelimiters,
    // Only the unreserved characters (letters, digits, "-", ".", "_", "~"), "/" and "?": the HTTP client's query
    // and form parameters.
    UnreservedWithSlashAndQuestionMark,
};

bool isQueryComponentAllowed(unsigned char c, QueryComponentRule rule);

// Every byte that the rule does not keep written as "%XX" (upper-case hexadecimal).
std::string percentEncodedQueryComponent(std::string_view text, QueryComponentRule rule);

// Every byte for which allowed answers false written as "%XX" (upper-case hexadecimal).
std::string addingPercentEncoding(std::string_view text, const std::function<bool(unsigned char)>& allowed);

// Every "%XX" turned back into its byte; nullopt when an escape is malformed ("%", "%4", "%zz") or the decoded
// bytes are not valid UTF-8.
std::optional<std::string> removingPercentEncoding(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUTF8(std::string_view text);

}  // namespace net
