/*
 * Turns a dictionary of typed values into request text by recursion over each value's kind. The
 * form path flattens nested values into pairs, with appendPairs() writing to one shared string and
 * carrying the nesting in the key. The JSON path first builds a tree with toJSON() and then writes
 * it out in one go. A value without an encoding throws midway, so the caller gets no partial text.
 */
#include "platform/net/HTTPParameterEncoding.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include "platform/base/Base64.h"
#include "platform/base/Exception.h"
#include "platform/net/PercentEncoding.h"

namespace net {

namespace {

// Being noreturn, it lets the last cases of appendPairs() end without a return. The key it reports
// is the whole path, such as "a[b]".
[[noreturn]] void unencodable(const std::string& key, const char* kind) {
    throw base::Exception(base::NSInvalidArgumentException,
                          "The parameter \"" + key + "\" holds " + kind + ", which has no form encoding");
}

std::string numberText(double value) {
    // Whole numbers below 1e15 are written without fraction or exponent, so 3.0 gives "3". Under
    // that bound a double holds integers exactly, and the text is at most 15 digits and a sign,
    // well within the buffer.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    char buffer[32];
    // Seventeen significant digits are enough to read the same double back.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

void appendPairs(std::string& out, const std::string& key, const base::Value& value) {
    // Every level of the recursion shares out, so testing it for text puts "&" between pairs at
    // any depth. The key is escaped here and nowhere earlier, brackets included; escaping it in
    // the recursive calls as well would encode its percent signs again.
    auto pair = [&](const std::optional<std::string>& text) {
        if (!out.empty()) out += '&';
        out += percentEscapedQueryComponent(key);
        if (text) {
            out += '=';
            out += percentEscapedQueryComponent(*text);
        }
    };
    switch (value.kind()) {
        // Null writes the key without "=", which keeps it apart from an empty text, written as
        // "key=".
        case base::Value::Kind::Null: pair(std::nullopt); return;
        case base::Value::Kind::Bool: pair(value.boolValue() ? "1" : "0"); return;
        case base::Value::Kind::Integer: pair(std::to_string(value.integerValue())); return;
        case base::Value::Kind::Double: pair(numberText(value.doubleValue())); return;
        case base::Value::Kind::Text: pair(*value.text()); return;
        case base::Value::Kind::URL: pair(value.url()->absoluteString); return;
        case base::Value::Kind::Array:
            // The array 1, 2 under "ids" gives "ids%5B%5D=1&ids%5B%5D=2". An empty array writes
            // nothing, so its key does not appear at all.
            for (const auto& item : *value.array()) appendPairs(out, key + "[]", item);
            return;
        case base::Value::Kind::Dictionary:
            // The path grows by one bracket per level: "a" holding "b" holding "c" ends as the key
            // "a[b][c]". An empty dictionary leaves no trace either.
            for (const auto& [inner, item] : *value.dictionary()) appendPairs(out, key + "[" + inner + "]", item);
            return;
        case base::Value::Kind::Data: unencodable(key, "data");
        case base::Value::Kind::Date: unencodable(key, "a date");
        case base::Value::Kind::Object: unencodable(key, "an object");
    }
}

// The key serves only the error message: array items report the array's key, dictionary entries
// their own inner key without the path to it.
nlohmann::ordered_json toJSON(const std::string& key, const base::Value& value) {
    switch (value.kind()) {
        case base::Value::Kind::Null: return nullptr;
        case base::Value::Kind::Bool: return value.boolValue();
        case base::Value::Kind::Integer: return value.integerValue();
        // JSON has no infinity or NaN; the library writes such a double as null.
        case base::Value::Kind::Double: return value.doubleValue();
        case base::Value::Kind::Text: return *value.text();
        case base::Value::Kind::URL: return value.url()->absoluteString;
        case base::Value::Kind::Data: return base::base64Encode(*value.data());
        case base::Value::Kind::Date: return value.date()->timeIntervalSince1970;
        case base::Value::Kind::Array: {
            auto array = nlohmann::ordered_json::array();
            for (const auto& item : *value.array()) array.push_back(toJSON(key, item));
            return array;
        }
        case base::Value::Kind::Dictionary: {
            auto object = nlohmann::ordered_json::object();
            for (const auto& [inner, item] : *value.dictionary()) object[inner] = toJSON(inner, item);
            return object;
        }
        case base::Value::Kind::Object: break;
    }
    throw base::Exception(base::NSInvalidArgumentException,
                          "The parameter \"" + key + "\" holds an object, which has no JSON encoding");
}

}  // namespace

std::string percentEscapedQueryComponent(std::string_view text) {
    return percentEncodedQueryComponent(text, QueryComponentRule::UnreservedWithSlashAndQuestionMark);
}

std::string formEncodedParameters(const base::Dictionary& parameters) {
    std::string out;
    for (const auto& [key, value] : parameters) appendPairs(out, key, value);
    return out;
}

std::string jsonEncodedParameters(const base::Dictionary& parameters) {
    auto object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : parameters) object[key] = toJSON(key, value);
    // The arguments ask for compact output (-1), leave non-ASCII characters as UTF-8 (false), and
    // replace invalid bytes where the library's default handler would throw.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace net
