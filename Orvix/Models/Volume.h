#pragma once
// A Series that stands for one image stack of a series as the server's study manager lists it (StudyManager
// fills it): the number of slices, the name by which the viewer selects it, its thumbnail and its label.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Orvix/Models/Series.h"

namespace ui {
class Image;
}

namespace orvix {

class Volume : public Series {
public:
    static std::shared_ptr<Volume> create();

    std::int64_t depth() const { return _depth; }
    void setDepth(std::int64_t depth) { _depth = depth; }
    const std::optional<std::string>& volumeName() const { return _volumeName; }
    void setVolumeName(std::optional<std::string> value) { _volumeName = std::move(value); }
    const std::shared_ptr<ui::Image>& thumbnail() const { return _thumbnail; }
    void setThumbnail(std::shared_ptr<ui::Image> image) { _thumbnail = std::move(image); }
    const std::optional<std::string>& label() const { return _label; }
    void setLabel(std::optional<std::string> value) { _label = std::move(value); }

protected:
    Volume() = default;
    // The fields server XML may set on this class, its base's included.
    static const KeyValueTable& keyValueTable();
    KeyValueResult assignValue(std::string_view key, const std::optional<std::string>& value) override;

private:
    std::int64_t _depth = 0;
    std::optional<std::string> _volumeName;
    std::shared_ptr<ui::Image> _thumbnail;
    std::optional<std::string> _label;
};

}  // namespace orvix
