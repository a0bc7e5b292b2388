/*
 * Adds the instance's own fields to the key table of Series, so that one lookup fills both from
 * server XML.
 */
#include "Orvix/Models/Instance.h"

#include "Orvix/Models/KeyValueTable.h"
#include "platform/base/TextValues.h"

namespace orvix {

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<Instance> Instance::create() { return std::shared_ptr<Instance>(new Instance()); }

const KeyValueTable& Instance::keyValueTable() {
    static const KeyValueTable table(&Series::keyValueTable(), {
        {"sopClassUID", &setTextField<Instance, &Instance::setSopClassUID>},
        {"sopInstanceUID", &setTextField<Instance, &Instance::setSopInstanceUID>},
        {"instanceNumber", keyValueSetter<Instance>([](Instance& o, const Text& v) {
             // Absent text counts as 0 and is stored. Text that gives no number leaves the old one
             // in place, and the false answer becomes Unconvertible in KeyValueTable::assign.
             const auto number = v ? base::textIntegerValue(*v) : std::optional<std::int64_t>(0);
             if (number) o.setInstanceNumber(*number);
             return number.has_value();
         })},
    });
    return table;
}

ModelObject::KeyValueResult Instance::assignValue(std::string_view key, const std::optional<std::string>& value) {
    return keyValueTable().assign(*this, key, value);
}

}  // namespace orvix
