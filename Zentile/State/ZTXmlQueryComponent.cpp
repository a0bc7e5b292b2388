/*
 * Builds a component by moving its name and conditions into an object without setters, and renders
 * it as query text: name `A` with conditions `x=1` and `y=2` reads `A[x=1;y=2]`, without
 * conditions just `A`.
 */
#include "Zentile/State/ZTXmlQueryComponent.h"

namespace zentile {

std::shared_ptr<ZTXmlQueryComponent> ZTXmlQueryComponent::create(std::string childName, Conditions conditions) {
    std::shared_ptr<ZTXmlQueryComponent> component(new ZTXmlQueryComponent());
    component->_childName = std::move(childName);
    component->_conditions = std::move(conditions);
    return component;
}

std::string ZTXmlQueryComponent::description() const {
    if (_conditions.empty()) return _childName;
    std::string text = _childName + "[";
    for (std::size_t i = 0; i < _conditions.size(); ++i) {
        if (i) text += ";";
        text += _conditions[i]->description();
    }
    return text + "]";
}

}  // namespace zentile
