/*
 * Holds an image format's type, quality and parameters, and converts them to and from XML. The
 * formatWithMimeType overloads all go through create and initWithMimeType, differing only in
 * whether the quality counts as set and whether parameters are given. Parameters live in a sorted
 * map; ZTEncoderParameter objects are made from it only on request, which is also how they are
 * written out.
 */
#include "Zentile/Views/ZTEncoderFormat.h"

#include <cstdio>

namespace zentile {

std::shared_ptr<ZTEncoderFormat> ZTEncoderFormat::create(std::optional<std::string> mimeType, bool isQualitySet,
                                                         std::int64_t quality,
                                                         const std::optional<ZTEncoderParameters>& parameters) {
    auto format = std::shared_ptr<ZTEncoderFormat>(new ZTEncoderFormat);
    format->initWithMimeType(std::move(mimeType), isQualitySet, quality, parameters);
    return format;
}

std::shared_ptr<ZTEncoderFormat> ZTEncoderFormat::formatWithMimeType(std::optional<std::string> mimeType) {
    // Without a given quality the flag is false and the number is 0. The number takes part in
    // equality, so a fixed value keeps such formats comparable.
    return create(std::move(mimeType), false, 0, std::nullopt);
}

std::shared_ptr<ZTEncoderFormat> ZTEncoderFormat::formatWithMimeType(std::optional<std::string> mimeType,
                                                                     std::int64_t quality) {
    return create(std::move(mimeType), true, quality, std::nullopt);
}

std::shared_ptr<ZTEncoderFormat> ZTEncoderFormat::formatWithMimeType(std::optional<std::string> mimeType,
                                                                     std::int64_t quality,
                                                                     const std::optional<ZTEncoderParameters>& parameters) {
    return create(std::move(mimeType), true, quality, parameters);
}

std::shared_ptr<ZTEncoderFormat> ZTEncoderFormat::formatWithMimeType(std::optional<std::string> mimeType,
                                                                     const std::optional<ZTEncoderParameters>& parameters) {
    return create(std::move(mimeType), false, 0, parameters);
}

void ZTEncoderFormat::initWithMimeType(std::optional<std::string> mimeType, bool isQualitySet, std::int64_t quality,
                                       const std::optional<ZTEncoderParameters>& parameters) {
    _mimeType = std::move(mimeType);
    _isQualitySet = isQualitySet;
    _quality = quality;
    // Absent parameters become an empty map, so a format made with none equals one made with an
    // empty set.
    _parameters = parameters.value_or(ZTEncoderParameters{});
}

// Returns a copy made under the lock, so the caller's string does not depend on the member
// afterwards.
std::optional<std::string> ZTEncoderFormat::mimeType() const {
    std::lock_guard<std::mutex> guard(_mimeTypeLock);
    return _mimeType;
}

// Builds new objects on each call, in name order. They hold copies of the strings, so they are
// detached from the map.
std::vector<std::shared_ptr<ZTEncoderParameter>> ZTEncoderFormat::getParameters() const {
    std::vector<std::shared_ptr<ZTEncoderParameter>> result;
    for (const auto& [name, value] : _parameters) result.push_back(ZTEncoderParameter::parameterWithName(name, value));
    return result;
}

// An unknown name gives nullopt, whereas a parameter stored without text gives an empty string.
std::optional<std::string> ZTEncoderFormat::getParameterWithName(const std::string& name) const {
    auto it = _parameters.find(name);
    if (it == _parameters.end()) return std::nullopt;
    return it->second;
}

ZTXmlElement::Ref ZTEncoderFormat::toXMLWithRootName(const std::string& rootName) const {
    // The root name is encoded as an element name, as the parameter names are. fromXML does not
    // look at the root's name, so the caller picks the right child.
    auto root = ZTXmlElement::elementWithName(ZTXmlElement::encodeZTXmlElementName(rootName));
    auto type = mimeType();
    root->addChild(type ? ZTXmlElement::elementWithName("MimeType", *type) : ZTXmlElement::elementWithName("MimeType"));
    root->addChild(ZTXmlElement::elementWithNameBoolValue("QualityIsSet", _isQualitySet));
    root->addChild(ZTXmlElement::elementWithNameInt32Value("Quality", static_cast<std::int32_t>(_quality)));
    auto parameters = ZTXmlElement::elementWithName("Parameters");
    for (const auto& parameter : getParameters()) parameters->addChild(parameter->toXML());
    root->addChild(parameters);
    return root;
}

// Missing children fall back to defaults: flag false, no type, quality 0 and no parameters. Only a
// missing element gives nullptr.
std::shared_ptr<ZTEncoderFormat> ZTEncoderFormat::fromXML(const ZTXmlElement::Ref& element) {
    if (!element) return nullptr;
    auto qualityIsSetChild = element->childForName("QualityIsSet");
    bool qualityIsSet = qualityIsSetChild ? qualityIsSetChild->getTextAsBool() : false;
    std::optional<std::string> mimeType;
    if (auto child = element->childForName("MimeType")) mimeType = child->getText();
    auto qualityChild = element->childForName("Quality");
    std::int64_t quality = qualityChild ? qualityChild->getTextAsInt32() : 0;
    // Names are decoded to undo the encoding done on writing. If two children decode to the same
    // name, the later one wins: "1" followed by "2" leaves "2". A child without text is kept with
    // an empty value.
    ZTEncoderParameters parameters;
    if (auto list = element->childForName("Parameters"))
        for (const auto& child : list->children())
            parameters[ZTXmlElement::decodeZTXmlElementName(child->name())] = child->getText().value_or("");
    // The quality text is converted before the flag is consulted, so unreadable text raises even
    // when the flag is false. A readable 80 with a false flag is dropped, and the format gets 0.
    if (qualityIsSet) return formatWithMimeType(mimeType, quality, parameters);
    return formatWithMimeType(mimeType, parameters);
}

bool ZTEncoderFormat::isEqual(const base::Object* other) const {
    auto format = dynamic_cast<const ZTEncoderFormat*>(other);
    if (!format) return false;
    // Each side's type is read once through the locking accessor. The check for a missing type
    // comes first because two empty optionals would otherwise compare equal.
    auto mine = mimeType();
    if (!mine) return false;
    // The quality is compared even when unset, so unset formats created with 50 and with 0 differ.
    return mine == format->mimeType() && _isQualitySet == format->_isQualitySet && _quality == format->_quality &&
           _parameters == format->_parameters;
}

std::string ZTEncoderFormat::description() const {
    char buffer[160];
    // snprintf cuts the text to fit, at most 159 characters plus the terminator, so a long MIME
    // type can push out the quality and parameter count. The temporary strings behind c_str() live
    // until the call ends.
    std::snprintf(buffer, sizeof buffer, "<%s: %p> %s quality %lld%s, %zu parameters", className().c_str(),
                  static_cast<const void*>(this), mimeType().value_or("(none)").c_str(),
                  static_cast<long long>(_quality), _isQualitySet ? "" : " (not set)", _parameters.size());
    return buffer;
}

}  // namespace zentile
