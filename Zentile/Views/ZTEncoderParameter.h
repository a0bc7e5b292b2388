#pragma once
// One named parameter of an encoder format. Its XML form is one element named after the parameter (made a valid
// XML name) whose text is the value.
#include <memory>
#include <string>

#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTEncoderParameter : public base::Object {
public:
    static std::shared_ptr<ZTEncoderParameter> parameterWithName(std::string name, std::string value);
    // nullptr for a missing element; an element without text gives the empty value.
    static std::shared_ptr<ZTEncoderParameter> fromXML(const ZTXmlElement::Ref& element);

    const std::string& name() const { return _name; }
    const std::string& value() const { return _value; }
    ZTXmlElement::Ref toXML() const;

    // Same class (or a subclass), same name, same value.
    bool isEqual(const base::Object* other) const override;
    std::size_t hash() const override;

private:
    ZTEncoderParameter(std::string name, std::string value) : _name(std::move(name)), _value(std::move(value)) {}

    std::string _name;
    std::string _value;
};

}  // namespace zentile
