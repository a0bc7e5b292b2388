/*
 * Fills a model object from an XML node: each child's name becomes a key, and the class's
 * assignValue decides whether its text is stored. A refused key or text is only logged, so the
 * children after it are still read.
 */
#include "Orvix/Models/ModelObject.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Orvix/Logging/Logger.h"
#include "Orvix/XMLReading/TreeNode.h"

namespace orvix {

void ModelObject::setValueForKey(std::string_view key, const std::optional<std::string>& value) {
    switch (assignValue(key, value)) {
        case KeyValueResult::Stored: return;
        case KeyValueResult::UnknownKey:
            Logger::logVerbose("WARN", "Unknown key: " + std::string(key) + " for " + keyValueClassName() + ". Ignoring");
            return;
        case KeyValueResult::Unconvertible:
            Logger::logVerbose("WARN", "Unconvertible value for key: " + std::string(key) + " for " +
                                           keyValueClassName() + ". Ignoring");
            return;
    }
}

void ModelObject::parseFromXML(const TreeNode& node) {
    std::string key;
    for (const auto& child : node.children()) {
        // The buffer is overwritten for each child; a child without a name gives the empty key.
        keyForElementName(child->key().value_or(""), key);
        setValueForKey(key, child->leafvalue());
    }
}

std::string ModelObject::keyForElementName(std::string_view name) {
    std::string key;
    keyForElementName(name, key);
    return key;
}

void ModelObject::keyForElementName(std::string_view name, std::string& key) {
    key.assign(name);
    if (key.empty()) return;
    // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass the
    // ASCII test.
    const auto first = static_cast<unsigned char>(key[0]);
    if (first < 0x80) {
        if (first >= 'A' && first <= 'Z') key[0] = static_cast<char>(first - 'A' + 'a');
        return;
    }
    // Outside ASCII: the Unicode lower case of the first code point; text that is no UTF-8 stays as it is.
    int32_t offset = 0;
    UChar32 codePoint = 0;
    // Moves offset past the first code point, and makes codePoint negative when the bytes are
    // malformed.
    U8_NEXT(reinterpret_cast<const uint8_t*>(key.data()), offset, static_cast<int32_t>(key.size()), codePoint);
    if (codePoint < 0) return;
    uint8_t lowered[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(lowered, length, U8_MAX_LENGTH, u_tolower(codePoint), failed);
    if (failed) return;
    // Replaces exactly the bytes that were read, since lower case can differ in length: U+0130
    // takes two bytes, its lower case "i" one.
    key.replace(0, static_cast<std::size_t>(offset), reinterpret_cast<const char*>(lowered),
                static_cast<std::size_t>(length));
}

}  // namespace orvix
