#pragma once
// An encoder configuration of two mutable formats: a change of either format fires the configuration's own
// `changed` (no argument) after the format's.
#include <memory>

#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Views/ZTEncoderConfiguration.h"
#include "Zentile/Views/ZTMutableEncoderFormat.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTMutableEncoderConfiguration : public ZTEncoderConfiguration {
public:
    static std::shared_ptr<ZTMutableEncoderConfiguration> configurationWithInteractiveQuality(
        std::shared_ptr<ZTMutableEncoderFormat> interactiveQuality, std::shared_ptr<ZTMutableEncoderFormat> fullQuality);
    // Mutable copies of both formats (absent formats become empty mutable ones).
    static std::shared_ptr<ZTMutableEncoderConfiguration> configurationWithEncoderConfiguration(
        const std::shared_ptr<ZTEncoderConfiguration>& configuration);

    std::shared_ptr<ZTMutableEncoderFormat> interactiveQuality() const;
    std::shared_ptr<ZTMutableEncoderFormat> fullQuality() const;

    void onFormatChanged(const base::Value& argument);

    const std::shared_ptr<ZTEventPublisher>& changed() const { return _changed; }
    void setChanged(std::shared_ptr<ZTEventPublisher> changed) { _changed = std::move(changed); }

private:
    ZTMutableEncoderConfiguration() = default;
    void initWithMutableFormats(std::shared_ptr<ZTMutableEncoderFormat> interactiveQuality,
                                std::shared_ptr<ZTMutableEncoderFormat> fullQuality);

    std::shared_ptr<ZTEventPublisher> _changed;
};

}  // namespace zentile
