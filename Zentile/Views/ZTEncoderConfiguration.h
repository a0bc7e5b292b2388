#pragma once
// How a view asks the server to encode its pictures: an interactive format (while the user interacts) and a
// full-quality format, either of which may be absent. The formats are held, not copied.
//
// XML: "EncoderConfiguration" holding "InteractiveFormat" and "FullQualityFormat", each only when present.
// Equality needs both formats on this side: a configuration lacking one equals nothing, itself included.
#include <memory>

#include "Zentile/Views/ZTEncoderFormat.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTEncoderConfiguration : public base::Object {
public:
    static std::shared_ptr<ZTEncoderConfiguration> configurationWithInteractiveQuality(
        std::shared_ptr<ZTEncoderFormat> interactiveQuality, std::shared_ptr<ZTEncoderFormat> fullQuality);
    // A missing element gives a configuration with both formats absent. Raises "InvalidCastException" for a
    // "QualityIsSet" or "Quality" without convertible text.
    static std::shared_ptr<ZTEncoderConfiguration> fromXML(const ZTXmlElement::Ref& element);
    // The same, for configurations the server sends: a configuration that does not read is logged and gives
    // nullptr, so a caller keeps the one it had.
    static std::shared_ptr<ZTEncoderConfiguration> tryFromXML(const ZTXmlElement::Ref& element);

    ZTXmlElement::Ref toXML() const;
    bool isEqual(const base::Object* other) const override;
    std::string description() const override;

    const std::shared_ptr<ZTEncoderFormat>& interactiveQuality() const { return _interactiveQuality; }
    const std::shared_ptr<ZTEncoderFormat>& fullQuality() const { return _fullQuality; }

protected:
    ZTEncoderConfiguration() = default;
    void initWithInteractiveQuality(std::shared_ptr<ZTEncoderFormat> interactiveQuality,
                                    std::shared_ptr<ZTEncoderFormat> fullQuality);

    std::shared_ptr<ZTEncoderFormat> _interactiveQuality;
    std::shared_ptr<ZTEncoderFormat> _fullQuality;
};

}  // namespace zentile
