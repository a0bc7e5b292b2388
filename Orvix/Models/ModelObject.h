#pragma once
// The base of the study model's classes: filling an object from server XML by key, one child element per key.
//
// What a key may set is each class's own table of declared fields (KeyValueTable): a key outside it (an unknown
// name, an identity key, a reference or a picture) is logged as a verbose "WARN" line "Unknown key: <key> for
// <class>. Ignoring" and changes nothing; a text that the field's type cannot hold (a URL field given no URL, a
// number beyond 64 bits) is logged as "Unconvertible value for key: <key> for <class>. Ignoring" and changes
// nothing. Neither raises, and values never reach the log. Model objects belong to the main thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Object.h"

namespace orvix {

class KeyValueTable;
class TreeNode;

class ModelObject : public base::Object {
public:
    enum class KeyValueResult { Stored, UnknownKey, Unconvertible };

    // Stores the text (none for an element without text) under the key by the class's field table.
    void setValueForKey(std::string_view key, const std::optional<std::string>& value);

    // For every child of the node in document order, setValueForKey with the child's name (first character in
    // lower case) and its text. An element without text thus clears a text field.
    void parseFromXML(const TreeNode& node);

    // The key an element name gives: its first character in lower case (locale-independent), the rest as it is.
    static std::string keyForElementName(std::string_view name);
    // The same into a buffer the caller reuses.
    static void keyForElementName(std::string_view name, std::string& key);

protected:
    ModelObject() = default;
    // The class's own table, then its base's; UnknownKey when no table declares the key.
    virtual KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) = 0;
    // The class named in the log lines.
    virtual const char* keyValueClassName() const = 0;
};

}  // namespace orvix
