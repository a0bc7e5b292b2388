/*
 * Holds one name and value pair and converts it to and from an XML element, with the encoded name
 * as the element's name and the value as its text. Decoding on reading mirrors the encoding on
 * writing.
 */
#include "Zentile/Views/ZTEncoderParameter.h"

#include <functional>

namespace zentile {

std::shared_ptr<ZTEncoderParameter> ZTEncoderParameter::parameterWithName(std::string name, std::string value) {
    return std::shared_ptr<ZTEncoderParameter>(new ZTEncoderParameter(std::move(name), std::move(value)));
}

std::shared_ptr<ZTEncoderParameter> ZTEncoderParameter::fromXML(const ZTXmlElement::Ref& element) {
    if (!element) return nullptr;
    // An element without text reads as an empty value, not as a failure.
    return parameterWithName(ZTXmlElement::decodeZTXmlElementName(element->name()), element->getText().value_or(""));
}

ZTXmlElement::Ref ZTEncoderParameter::toXML() const {
    return ZTXmlElement::elementWithName(ZTXmlElement::encodeZTXmlElementName(_name), _value);
}

bool ZTEncoderParameter::isEqual(const base::Object* other) const {
    auto parameter = dynamic_cast<const ZTEncoderParameter*>(other);
    return parameter && (parameter == this || (parameter->_name == _name && parameter->_value == _value));
}

// Uses the same two strings as isEqual, so equal parameters hash alike. The factor 31 makes the
// order count, so swapping name and value normally changes the hash.
std::size_t ZTEncoderParameter::hash() const { return std::hash<std::string>{}(_name) * 31 + std::hash<std::string>{}(_value); }

}  // namespace zentile
