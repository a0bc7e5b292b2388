/*
 * Creates volumes and maps text keys to their setters, on top of the table of Series. The table is
 * built on first use and shared by all volumes.
 */
#include "Orvix/Models/Volume.h"

#include "Orvix/Models/KeyValueTable.h"
#include "platform/base/TextValues.h"
#include "platform/graphics/Image.h"

namespace orvix {

namespace {
using Text = std::optional<std::string>;
}

std::shared_ptr<Volume> Volume::create() { return std::shared_ptr<Volume>(new Volume()); }

const KeyValueTable& Volume::keyValueTable() {
    static const KeyValueTable table(&Series::keyValueTable(), {
        {"volumeName", &setTextField<Volume, &Volume::setVolumeName>},
        {"label", &setTextField<Volume, &Volume::setLabel>},
        {"depth", keyValueSetter<Volume>([](Volume& o, const Text& v) {
             // An absent value sets the depth to 0 and succeeds. "12" sets 12, while text that is
             // no integer keeps the old depth and reports false.
             const auto depth = v ? base::textIntegerValue(*v) : std::optional<std::int64_t>(0);
             if (depth) o.setDepth(*depth);
             return depth.has_value();
         })},
    });
    return table;
}

ModelObject::KeyValueResult Volume::assignValue(std::string_view key, const std::optional<std::string>& value) {
    return keyValueTable().assign(*this, key, value);
}

}  // namespace orvix
