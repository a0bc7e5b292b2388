#pragma once
// An encoder format that can change; every change fires `changed` (no argument): the type and the quality and
// its flag only on a real change, a parameter set or removed every time.
#include <memory>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Views/ZTEncoderFormat.h"

namespace zentile {

class ZTMutableEncoderFormat : public ZTEncoderFormat {
public:
    static std::shared_ptr<ZTMutableEncoderFormat> create(std::optional<std::string> mimeType, bool isQualitySet,
                                                          std::int64_t quality,
                                                          const std::optional<ZTEncoderParameters>& parameters);
    static std::shared_ptr<ZTMutableEncoderFormat> formatWithMimeType(std::optional<std::string> mimeType);
    static std::shared_ptr<ZTMutableEncoderFormat> formatWithMimeType(std::optional<std::string> mimeType,
                                                                      std::int64_t quality);
    static std::shared_ptr<ZTMutableEncoderFormat> formatWithMimeType(std::optional<std::string> mimeType,
                                                                      std::int64_t quality,
                                                                      const std::optional<ZTEncoderParameters>& parameters);
    static std::shared_ptr<ZTMutableEncoderFormat> formatWithMimeType(std::optional<std::string> mimeType,
                                                                      const std::optional<ZTEncoderParameters>& parameters);
    // A copy of the format's content; nullptr gives no type, quality 0 not set, no parameters.
    static std::shared_ptr<ZTMutableEncoderFormat> formatWithEncoderFormat(const std::shared_ptr<ZTEncoderFormat>& format);

    // Does not touch isQualitySet.
    void setQuality(std::int64_t quality);
    void setIsQualitySet(bool isQualitySet);
    void setMimeType(std::optional<std::string> mimeType);
    void setParameterWithName(const std::string& name, const std::string& value);
    void removeParameterWithName(const std::string& name);

    const std::shared_ptr<ZTEventPublisher>& changed() const { return _changed; }

private:
    ZTMutableEncoderFormat() = default;
    void initWithMimeType(std::optional<std::string> mimeType, bool isQualitySet, std::int64_t quality,
                          const std::optional<ZTEncoderParameters>& parameters) override;

    std::shared_ptr<ZTEventPublisher> _changed;
};

}  // namespace zentile
