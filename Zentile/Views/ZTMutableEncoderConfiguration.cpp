/*
 * Joins two mutable formats into one configuration that reports a change of either. The formats
 * are stored in the base class, and the configuration subscribes to their publishers, so a setter
 * called on a format ends in onFormatChanged and from there in the configuration's own event.
 */
#include "Zentile/Views/ZTMutableEncoderConfiguration.h"

#include "platform/base/Selector.h"

namespace zentile {

std::shared_ptr<ZTMutableEncoderConfiguration> ZTMutableEncoderConfiguration::configurationWithInteractiveQuality(
    std::shared_ptr<ZTMutableEncoderFormat> interactiveQuality, std::shared_ptr<ZTMutableEncoderFormat> fullQuality) {
    auto configuration = std::shared_ptr<ZTMutableEncoderConfiguration>(new ZTMutableEncoderConfiguration);
    configuration->initWithMutableFormats(std::move(interactiveQuality), std::move(fullQuality));
    return configuration;
}

std::shared_ptr<ZTMutableEncoderConfiguration> ZTMutableEncoderConfiguration::configurationWithEncoderConfiguration(
    const std::shared_ptr<ZTEncoderConfiguration>& configuration) {
    // Copying through formatWithEncoderFormat gives the new configuration its own formats, so
    // later edits to them leave the source configuration as it was.
    return configurationWithInteractiveQuality(
        ZTMutableEncoderFormat::formatWithEncoderFormat(configuration ? configuration->interactiveQuality() : nullptr),
        ZTMutableEncoderFormat::formatWithEncoderFormat(configuration ? configuration->fullQuality() : nullptr));
}

void ZTMutableEncoderConfiguration::initWithMutableFormats(std::shared_ptr<ZTMutableEncoderFormat> interactiveQuality,
                                                           std::shared_ptr<ZTMutableEncoderFormat> fullQuality) {
    initWithInteractiveQuality(interactiveQuality, fullQuality);
    setChanged(ZTEventPublisher::eventPublisher());
    base::Selector action(&ZTMutableEncoderConfiguration::onFormatChanged, "onFormatChanged:");
    // weak_from_this() needs an object already owned by a shared_ptr, which is why this runs from
    // the factory and not from the constructor. An absent format is simply not watched.
    for (const auto& format : {interactiveQuality, fullQuality})
        if (format) format->changed()->addSubscriber(weak_from_this(), action);
}

std::shared_ptr<ZTMutableEncoderFormat> ZTMutableEncoderConfiguration::interactiveQuality() const {
    // The downcast relies on initWithMutableFormats having stored mutable formats in the base
    // fields.
    return std::static_pointer_cast<ZTMutableEncoderFormat>(_interactiveQuality);
}

std::shared_ptr<ZTMutableEncoderFormat> ZTMutableEncoderConfiguration::fullQuality() const {
    return std::static_pointer_cast<ZTMutableEncoderFormat>(_fullQuality);
}

void ZTMutableEncoderConfiguration::onFormatChanged(const base::Value&) {
    if (_changed) _changed->fireEvent();
}

}  // namespace zentile
