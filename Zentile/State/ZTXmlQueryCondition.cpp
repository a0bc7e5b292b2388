/*
 * Builds a condition from a name, a value and an operator and renders it as `name=value`; the
 * operator is left out, so conditions differing only in that read alike.
 */
#include "Zentile/State/ZTXmlQueryCondition.h"

#include <fmt/format.h>

namespace zentile {

std::shared_ptr<ZTXmlQueryCondition> ZTXmlQueryCondition::create(std::string childName, std::string value,
                                                                 std::int64_t op) {
    std::shared_ptr<ZTXmlQueryCondition> condition(new ZTXmlQueryCondition());
    condition->_childName = std::move(childName);
    condition->_value = std::move(value);
    condition->_operator = op;
    return condition;
}

std::string ZTXmlQueryCondition::description() const {
    return fmt::format("{}={}", _childName, _value);
}

}  // namespace zentile
