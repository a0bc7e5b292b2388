/*
 * Reads the media type, the charset and the length out of the stored header fields, anew on each
 * call. A field that is missing or holds nothing usable is reported as nullopt or -1, never as an
 * error.
 */
#include "platform/net/HTTPURLResponse.h"

#include <cstdlib>

#include "platform/net/HTTPHeaders.h"
#include "platform/base/TextValues.h"

namespace net {

std::optional<std::string> HTTPURLResponse::MIMEType() const {
    auto type = _headers.value("Content-Type");
    if (!type) return std::nullopt;
    // Without a semicolon find() gives npos and the whole value is taken. " Text/XML ; charset=x"
    // becomes "text/xml".
    auto t = base::asciiLowercased(trimOptionalWhitespace(std::string_view(*type).substr(0, type->find(';'))));
    if (t.empty()) return std::nullopt;
    return t;
}

std::optional<std::string> HTTPURLResponse::textEncodingName() const {
    auto type = _headers.value("Content-Type");
    if (!type) return std::nullopt;
    std::string_view rest(*type);
    // Each pass drops everything through the next semicolon, so the media type itself is never
    // taken for a parameter.
    for (auto semicolon = rest.find(';'); semicolon != std::string_view::npos; semicolon = rest.find(';')) {
        rest.remove_prefix(semicolon + 1);
        auto parameter = trimOptionalWhitespace(rest.substr(0, rest.find(';')));
        auto equals = parameter.find('=');
        if (equals == std::string::npos || base::asciiLowercased(trimOptionalWhitespace(parameter.substr(0, equals))) != "charset") continue;
        auto value = trimOptionalWhitespace(parameter.substr(equals + 1));
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return base::asciiLowercased(value);
    }
    return std::nullopt;
}

std::int64_t HTTPURLResponse::expectedContentLength() const {
    auto length = _headers.value("Content-Length");
    if (!length || length->empty()) return -1;
    char* end = nullptr;
    long long n = std::strtoll(length->c_str(), &end, 10);
    // The whole text must be a number: repeated fields joined to "12, 12" stop the parse at the
    // comma and give -1.
    if (end == length->c_str() || *end != '\0' || n < 0) return -1;
    return n;
}

}  // namespace net
