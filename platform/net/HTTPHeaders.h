#pragma once
// An ordered list of HTTP header fields. Names compare without regard to letter case; the order and the letter
// case of the first writing are kept.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/TextValues.h"

namespace net {

// Without leading and trailing spaces and tabs (the optional white space of HTTP fields).
inline std::string_view trimOptionalWhitespace(std::string_view text) { return base::trimmed(text, " \t"); }

class HTTPHeaders {
public:
    using Field = std::pair<std::string, std::string>;

    // The field's value; several fields of the name are joined with ", ".
    std::optional<std::string> value(std::string_view name) const;
    // Every field of the name, in order (for "Set-Cookie", which cannot be joined).
    std::vector<std::string> values(std::string_view name) const;
    bool contains(std::string_view name) const;
    // Replaces every field of the name with one.
    void set(std::string_view name, std::string value);
    // Adds to the field's value: ", value" after what is there, or a new field.
    void add(std::string_view name, const std::string& value);
    // Appends one more field of the name, as an answer carries it.
    void append(std::string name, std::string value);
    void remove(std::string_view name);
    // Continues the last field's value (a folded header line).
    void appendToLastValue(const std::string& text);

    const std::vector<Field>& fields() const { return _fields; }
    bool empty() const { return _fields.empty(); }
    bool operator==(const HTTPHeaders&) const = default;

private:
    std::vector<Field> _fields;
};

}  // namespace net
