/*
 * Creates instances and stores their server fields, leaving keys it doesn't know to Series.
 */
#include "Models/Instance.h"

#include "Models/KeyValueTable.h"
#include "base/TextValues.h"

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<Instance> Instance::create() { return std::shared_ptr<Instance>(new Instance()); }

ModelObject::KeyValueResult Instance::assignValue(std::string_view key, const std::optional<std::string>& value) {
    static const KeyValueTable<Instance> table{
        {"sopClassUID", [](Instance& o, const Text& v) { o.setSopClassUID(v); return true; }},
        {"sopInstanceUID", [](Instance& o, const Text& v) { o.setSopInstanceUID(v); return true; }},
        {"instanceNumber",
         [](Instance& o, const Text& v) {
             // An absent value means 0, wrapped in an optional so that it differs from nullopt,
             // which marks text that did not convert.
             const auto number = v ? base::textIntegerValue(*v) : std::optional<std::int64_t>(0);
             // Returning before the setter keeps the earlier number, and assign reports
             // Unconvertible.
             if (!number) return false;
             o.setInstanceNumber(*number);
             return true;
         }},
    };
    const auto result = table.assign(*this, key, value);
    // Only UnknownKey goes on to Series; Unconvertible is final.
    return result == KeyValueResult::UnknownKey ? Series::assignValue(key, value) : result;
}
