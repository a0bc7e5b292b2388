#pragma once
// Builds one model object from one element of a list document read with the framework's XML reader
// (ZTXmlElement) or with the application's own (XMLParser's TreeNode): a new object of the class, and for each
// direct child element in document order with non-empty text, setValueForKey with the child's name (first
// character in lower case) and its text as the reader gives it, untrimmed. A child without text or with empty text is skipped; of two children with one key the later wins.
// Attributes, the element's own text and deeper elements are not read.
//
// What a key may set, and how its text is converted, is the class's own field table (ModelObject): server XML
// never sets an identity key, and an unknown or unconvertible value is logged and skipped. The builder itself
// never fails: an element without children gives an object with every field unset.
#include <concepts>
#include <memory>
#include <string>

#include "Orvix/XMLReading/TreeNode.h"
#include "Orvix/Models/ModelObject.h"
#include "Zentile/Xml/ZTXmlElement.h"

namespace orvix {

template <class T>
concept PopulatableModel = std::derived_from<T, ModelObject> && requires {
    { T::create() } -> std::convertible_to<std::shared_ptr<T>>;
};

template <PopulatableModel T>
std::shared_ptr<T> populateFromXmlElement(const zentile::ZTXmlElement& element) {
    std::shared_ptr<T> object = T::create();
    std::string key;
    for (const auto& child : element.contentView()) {
        if (child->type() != zentile::ZTXmlNodeKindElement) continue;
        auto text = child->getText();
        if (!text || text->empty()) continue;
        ModelObject::keyForElementName(child->name(), key);
        object->setValueForKey(key, text);
    }
    return object;
}

template <PopulatableModel T>
std::shared_ptr<T> populateFromXmlElement(const TreeNode& element) {
    std::shared_ptr<T> object = T::create();
    std::string key;
    for (const auto& child : element.children()) {
        const auto& text = child->leafvalue();
        if (!text || text->empty()) continue;
        ModelObject::keyForElementName(child->key().value_or(""), key);
        object->setValueForKey(key, text);
    }
    return object;
}

}  // namespace orvix
