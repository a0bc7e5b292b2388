/*
 * Pairs two optional encoder formats and converts the pair to and from XML. Reading hands each
 * named child to ZTEncoderFormat, which returns null for a missing one, and writing leaves null
 * formats out, so absence survives a round trip. Both factory paths end in
 * initWithInteractiveQuality, which stores the shared pointers as given.
 */
#include "Zentile/Views/ZTEncoderConfiguration.h"

#include <cstdio>

#include "Zentile/Log/ZTLog.h"
#include "platform/base/Exception.h"

namespace zentile {

std::shared_ptr<ZTEncoderConfiguration> ZTEncoderConfiguration::configurationWithInteractiveQuality(
    std::shared_ptr<ZTEncoderFormat> interactiveQuality, std::shared_ptr<ZTEncoderFormat> fullQuality) {
    auto configuration = std::shared_ptr<ZTEncoderConfiguration>(new ZTEncoderConfiguration);
    configuration->initWithInteractiveQuality(std::move(interactiveQuality), std::move(fullQuality));
    return configuration;
}

void ZTEncoderConfiguration::initWithInteractiveQuality(std::shared_ptr<ZTEncoderFormat> interactiveQuality,
                                                        std::shared_ptr<ZTEncoderFormat> fullQuality) {
    _interactiveQuality = std::move(interactiveQuality);
    _fullQuality = std::move(fullQuality);
}

std::shared_ptr<ZTEncoderConfiguration> ZTEncoderConfiguration::fromXML(const ZTXmlElement::Ref& element) {
    if (!element) return configurationWithInteractiveQuality(nullptr, nullptr);
    return configurationWithInteractiveQuality(ZTEncoderFormat::fromXML(element->childForName("InteractiveFormat")),
                                               ZTEncoderFormat::fromXML(element->childForName("FullQualityFormat")));
}

// The two kinds of nothing differ here: a null element gives a configuration with both formats
// absent, while nullptr means that reading raised. Callers should replace their configuration only
// when the result is not null.
std::shared_ptr<ZTEncoderConfiguration> ZTEncoderConfiguration::tryFromXML(const ZTXmlElement::Ref& element) {
    try {
        // Any exception is raised before a configuration is built, so no half-read one can get
        // out.
        return fromXML(element);
    } catch (const base::Exception& e) {
        ZTLogError("Encoder configuration not read, the previous one stays: {}", e.description());
    } catch (const std::exception& e) {
        ZTLogError("Encoder configuration not read, the previous one stays: {}", e.what());
    }
    return nullptr;
}

ZTXmlElement::Ref ZTEncoderConfiguration::toXML() const {
    auto root = ZTXmlElement::elementWithName("EncoderConfiguration");
    if (_interactiveQuality) root->addChild(_interactiveQuality->toXMLWithRootName("InteractiveFormat"));
    if (_fullQuality) root->addChild(_fullQuality->toXMLWithRootName("FullQualityFormat"));
    return root;
}

// Only this side's formats are checked for null. A null format on the other side reaches
// ZTEncoderFormat::isEqual as a null pointer and compares unequal there.
bool ZTEncoderConfiguration::isEqual(const base::Object* other) const {
    auto configuration = dynamic_cast<const ZTEncoderConfiguration*>(other);
    if (!configuration || !_interactiveQuality || !_fullQuality) return false;
    return _interactiveQuality->isEqual(configuration->_interactiveQuality.get()) &&
           _fullQuality->isEqual(configuration->_fullQuality.get());
}

std::string ZTEncoderConfiguration::description() const {
    return "<" + className() + "> interactive " + (_interactiveQuality ? _interactiveQuality->description() : "(none)") +
           ", full quality " + (_fullQuality ? _fullQuality->description() : "(none)");
}

}  // namespace zentile
