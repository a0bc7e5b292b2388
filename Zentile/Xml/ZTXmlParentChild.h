#pragma once
// The answer of ZTXmlElement::resolveParent: the parent of the node a path names, and how that node is found
// below it (by name, or by position among the parent's ordered children).
#include <cstdint>
#include <memory>
#include <string>

#include "Zentile/Xml/ZTXmlElement.h"

namespace zentile {

class ZTXmlParentChild : public base::Object {
    struct Private {
        explicit Private() = default;
    };

public:
    explicit ZTXmlParentChild(Private) {}
    static std::shared_ptr<ZTXmlParentChild> create() { return std::make_shared<ZTXmlParentChild>(Private{}); }

    // The path up to the last slash ("" when that slash is the leading one).
    const std::string& parentPath() const { return _parentPath; }
    void setParentPath(std::string path) { _parentPath = std::move(path); }
    // The last component; for an ordered-child component, the parent's ordered-child name.
    const std::string& childName() const { return _childName; }
    void setChildName(std::string name) { _childName = std::move(name); }
    // The ordered child's position, 0 for a named child; -1 in a new object.
    std::int32_t ordinal() const { return _ordinal; }
    void setOrdinal(std::int32_t ordinal) { _ordinal = ordinal; }
    // Null when the parent path does not resolve.
    const ZTXmlElement::Ref& parent() const { return _parent; }
    void setParent(ZTXmlElement::Ref parent) { _parent = std::move(parent); }

    std::string description() const override;

private:
    std::string _parentPath;
    std::string _childName;
    std::int32_t _ordinal = -1;
    ZTXmlElement::Ref _parent;
};

}  // namespace zentile
