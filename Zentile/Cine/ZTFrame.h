#pragma once
// One frame of a cine: its place in the sequence, its identifier, its image type, quality and period from the
// frame catalogue, and its encoded image once fetched. A plain record: a new frame has every field 0 or absent.
// Main-thread object, like the controller that keeps it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTFrame : public base::Object {
public:
    static std::shared_ptr<ZTFrame> create();

    std::int64_t index() const { return _index; }
    void setIndex(std::int64_t index) { _index = index; }
    const std::optional<std::string>& frameId() const { return _frameId; }
    void setFrameId(std::optional<std::string> frameId) { _frameId = std::move(frameId); }
    const std::optional<std::string>& mimeType() const { return _mimeType; }
    void setMimeType(std::optional<std::string> mimeType) { _mimeType = std::move(mimeType); }
    std::int64_t encodingQuality() const { return _encodingQuality; }
    void setEncodingQuality(std::int64_t quality) { _encodingQuality = quality; }
    double deltaT() const { return _deltaT; }
    void setDeltaT(double deltaT) { _deltaT = deltaT; }
    // Absent until the frame has been fetched.
    const std::optional<base::Data>& frameData() const { return _frameData; }
    void setFrameData(std::optional<base::Data> data) { _frameData = std::move(data); }

    std::string description() const override;

private:
    ZTFrame() = default;

    std::int64_t _index = 0;
    std::optional<std::string> _frameId;
    std::optional<std::string> _mimeType;
    std::int64_t _encodingQuality = 0;
    double _deltaT = 0;
    std::optional<base::Data> _frameData;
};

}  // namespace zentile
