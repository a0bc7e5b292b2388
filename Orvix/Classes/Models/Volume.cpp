/*
 * Creates volumes and stores their depth, name and label from server values, handing other keys to
 * Series.
 */
#include "Models/Volume.h"

#include "Models/KeyValueTable.h"
#include "base/TextValues.h"
#include "ui/Image.h"

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<Volume> Volume::create() { return std::shared_ptr<Volume>(new Volume()); }

ModelObject::KeyValueResult Volume::assignValue(std::string_view key, const std::optional<std::string>& value) {
    static const KeyValueTable<Volume> table{
        {"depth",
         [](Volume& o, const Text& v) {
             // No value at all is stored as depth 0, whereas text that yields no integer gives
             // nullopt and fails below.
             const auto depth = v ? base::textIntegerValue(*v) : std::optional<std::int64_t>(0);
             // The earlier depth survives a failed conversion.
             if (!depth) return false;
             o.setDepth(*depth);
             return true;
         }},
        {"volumeName", [](Volume& o, const Text& v) { o.setVolumeName(v); return true; }},
        {"label", [](Volume& o, const Text& v) { o.setLabel(v); return true; }},
    };
    const auto result = table.assign(*this, key, value);
    // Series is asked only about keys missing from this table, so a bad depth stays Unconvertible
    // and isn't tried again there.
    return result == KeyValueResult::UnknownKey ? Series::assignValue(key, value) : result;
}
