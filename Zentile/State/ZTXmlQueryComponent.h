#pragma once
// One component of a handler query: an element name, "*" (any child) or "#?" (any ordered child), with conditions
// that all must hold for the element it matches (none when `conditions` is empty).
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "Zentile/State/ZTXmlQueryCondition.h"

namespace zentile {

class ZTXmlQueryComponent : public base::Object {
public:
    using Conditions = std::vector<std::shared_ptr<ZTXmlQueryCondition>>;

    static std::shared_ptr<ZTXmlQueryComponent> create(std::string childName, Conditions conditions = {});

    const std::string& childName() const { return _childName; }
    const Conditions& conditions() const { return _conditions; }

    bool isAnyChild() const { return _childName == "*"; }
    bool isAnyOrderedChild() const { return _childName == "#?"; }

    std::string description() const override;

private:
    ZTXmlQueryComponent() = default;

    std::string _childName;
    Conditions _conditions;
};

}  // namespace zentile
