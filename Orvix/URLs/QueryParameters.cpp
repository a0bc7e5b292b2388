/*
 * Turns a dictionary into query text and back, and appends such text to URLs. Encoding takes each
 * value through textOf and then percent-encodes key and value separately, before the delimiters
 * are put between them. Types do not survive the round trip: true is written as "1" and comes back
 * as the text "1".
 */
#include "Orvix/URLs/QueryParameters.h"

#include <fmt/format.h>

#include "Orvix/URLs/QueryTextEncoding.h"
#include "platform/base/Object.h"
#include "platform/net/PercentEncoding.h"

namespace orvix {

namespace {

std::string textOf(const base::Value& value) {
    if (auto text = value.text()) return *text;
    if (value.isBool()) return value.boolValue() ? "1" : "0";
    if (value.isInteger()) return std::to_string(value.integerValue());
    // fmt writes the shortest decimal that reads back as the same double: 0.1 gives "0.1", where
    // std::to_string would give "0.100000".
    if (value.isDouble()) return fmt::format("{}", value.doubleValue());
    if (const base::URLValue* url = value.url()) return url->absoluteString;
    if (auto object = value.object()) return object->description();
    return value.description();
}

}  // namespace

std::string tovEncodeURLParameters(const base::Dictionary& parameters) {
    if (parameters.empty()) return "";
    std::string query = "?";
    bool first = true;
    for (const auto& [key, value] : parameters) {
        if (!first) query += "&";
        first = false;
        query += stringByApplyingQueryURLEncoding(key) + "=" + stringByApplyingQueryURLEncoding(textOf(value));
    }
    return query;
}

base::Dictionary tovDecodeURLParameters(const std::optional<std::string>& query) {
    base::Dictionary parameters;
    if (!query) return parameters;
    std::size_t start = 0;
    // For "a=1&b=2", of size 7, the segments start at 0 and 4; the second ends at 7, start becomes
    // 8 and the loop stops. A trailing "&" yields one more, empty segment, which is skipped for
    // want of "=".
    while (start <= query->size()) {
        std::size_t end = query->find('&', start);
        if (end == std::string::npos) end = query->size();
        std::string_view segment(query->data() + start, end - start);
        std::size_t equals = segment.find('=');
        // "a=" passes with an empty value, while "a=b=c" is dropped. Text from
        // tovEncodeURLParameters is not affected, as "=" inside a key or value is encoded there.
        if (equals != std::string_view::npos && segment.find('=', equals + 1) == std::string_view::npos) {
            auto key = net::removingPercentEncoding(segment.substr(0, equals));
            auto value = net::removingPercentEncoding(segment.substr(equals + 1));
            if (key && value) parameters.set(*key, *value);
        }
        start = end + 1;
    }
    return parameters;
}

std::optional<net::URL> tovURLWithString(const std::string& string, const base::Dictionary& parameters) {
    // The encoded text brings its own "?", so the string is expected to come without a query.
    return net::URL::parse(string + tovEncodeURLParameters(parameters));
}

std::optional<net::URL> tovURLWithString(const std::string& string, const base::Dictionary& parameters,
                                         const net::URL& relativeToURL) {
    return net::URL::parse(string + tovEncodeURLParameters(parameters), relativeToURL);
}

}  // namespace orvix
