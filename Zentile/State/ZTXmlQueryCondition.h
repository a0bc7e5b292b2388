#pragma once
// One condition of a handler query component: the child at `childName` (a path relative to the matched element)
// must have exactly the text `value`. Operator 0 (equal text) is the only one.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class ZTXmlQueryCondition : public base::Object {
public:
    static std::shared_ptr<ZTXmlQueryCondition> create(std::string childName, std::string value,
                                                       std::int64_t op = 0);

    const std::string& childName() const { return _childName; }
    const std::string& value() const { return _value; }
    std::int64_t getOperator() const { return _operator; }

    std::string description() const override;

private:
    ZTXmlQueryCondition() = default;

    std::string _childName;
    std::string _value;
    std::int64_t _operator = 0;
};

}  // namespace zentile
