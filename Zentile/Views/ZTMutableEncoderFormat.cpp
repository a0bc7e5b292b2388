/*
 * Adds setters and change events to an encoder format. The factories all end in create, which
 * builds the object and runs the init method that fills the base fields and makes the publisher.
 * The setters use that publisher without a null check, so a format must not be used before init
 * has run. Two setters called in a row fire two events, since nothing gathers changes together.
 */
#include "Zentile/Views/ZTMutableEncoderFormat.h"

namespace zentile {

std::shared_ptr<ZTMutableEncoderFormat> ZTMutableEncoderFormat::create(std::optional<std::string> mimeType,
                                                                       bool isQualitySet, std::int64_t quality,
                                                                       const std::optional<ZTEncoderParameters>& parameters) {
    auto format = std::shared_ptr<ZTMutableEncoderFormat>(new ZTMutableEncoderFormat);
    format->initWithMimeType(std::move(mimeType), isQualitySet, quality, parameters);
    return format;
}

void ZTMutableEncoderFormat::initWithMimeType(std::optional<std::string> mimeType, bool isQualitySet,
                                              std::int64_t quality,
                                              const std::optional<ZTEncoderParameters>& parameters) {
    // The qualified name calls the base version directly; an unqualified call would come back to
    // this override without end.
    ZTEncoderFormat::initWithMimeType(std::move(mimeType), isQualitySet, quality, parameters);
    _changed = ZTEventPublisher::eventPublisher();
}

std::shared_ptr<ZTMutableEncoderFormat> ZTMutableEncoderFormat::formatWithMimeType(std::optional<std::string> mimeType) {
    // Without a quality the number is stored as 0 and the flag as false, so a reader has to check
    // isQualitySet to tell this from a real 0.
    return create(std::move(mimeType), false, 0, std::nullopt);
}

std::shared_ptr<ZTMutableEncoderFormat> ZTMutableEncoderFormat::formatWithMimeType(std::optional<std::string> mimeType,
                                                                                   std::int64_t quality) {
    return create(std::move(mimeType), true, quality, std::nullopt);
}

std::shared_ptr<ZTMutableEncoderFormat> ZTMutableEncoderFormat::formatWithMimeType(
    std::optional<std::string> mimeType, std::int64_t quality, const std::optional<ZTEncoderParameters>& parameters) {
    return create(std::move(mimeType), true, quality, parameters);
}

std::shared_ptr<ZTMutableEncoderFormat> ZTMutableEncoderFormat::formatWithMimeType(
    std::optional<std::string> mimeType, const std::optional<ZTEncoderParameters>& parameters) {
    return create(std::move(mimeType), false, 0, parameters);
}

std::shared_ptr<ZTMutableEncoderFormat> ZTMutableEncoderFormat::formatWithEncoderFormat(
    const std::shared_ptr<ZTEncoderFormat>& format) {
    if (!format) return create(std::nullopt, false, 0, std::nullopt);
    // Only the content is taken over. The copy gets a publisher of its own, so subscribers of the
    // source hear nothing from it.
    return create(format->mimeType(), format->isQualitySet(), format->quality(), format->parameters());
}

void ZTMutableEncoderFormat::setQuality(std::int64_t quality) {
    // Setting 80 over 80 is silent, while 60 over 80 stores the value first and then fires, so
    // subscribers read the new one.
    if (quality == _quality) return;
    _quality = quality;
    _changed->fireEvent();
}

void ZTMutableEncoderFormat::setIsQualitySet(bool isQualitySet) {
    if (isQualitySet == _isQualitySet) return;
    _isQualitySet = isQualitySet;
    _changed->fireEvent();
}

void ZTMutableEncoderFormat::setMimeType(std::optional<std::string> mimeType) {
    {
        std::lock_guard<std::mutex> guard(_mimeTypeLock);
        if (_mimeType && mimeType == _mimeType) return;
        _mimeType = std::move(mimeType);
    }
    // Fired after the lock is released: the mutex is not recursive, and a subscriber that set the
    // type again would otherwise lock it twice on one thread.
    _changed->fireEvent();
}

void ZTMutableEncoderFormat::setParameterWithName(const std::string& name, const std::string& value) {
    _parameters[name] = value;
    _changed->fireEvent();
}

void ZTMutableEncoderFormat::removeParameterWithName(const std::string& name) {
    // Erasing a name that is not there changes nothing, yet the event still fires.
    _parameters.erase(name);
    _changed->fireEvent();
}

}  // namespace zentile
