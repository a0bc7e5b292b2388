// Element text read and written as typed values through the converter registry.
#include "Zentile/Xml/ZTDecimalNumber.h"
#include "Zentile/Xml/ZTTypeConverters.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "Zentile/Xml/ZTXmlTypeConversion.h"

namespace zentile {

namespace {

// Marked noreturn so that callers can use a value after the check that raises without another
// branch.
[[noreturn]] void raise(const char* name, std::string reason) { throw base::Exception(name, std::move(reason)); }

}  // namespace

// ---- replacing text

void ZTXmlElement::replaceText(const std::optional<std::string>& text) {
    // The null check comes before any removal, so a refused call leaves the old text in place.
    if (!text) raise("ArgumentException", "ReplaceText: Invalid Object");
    replaceWithTextString(text);
}

// Unlike replaceText, a missing text is accepted here: the text nodes are removed and nothing
// takes their place.
void ZTXmlElement::replaceWithTextString(const std::optional<std::string>& text) {
    removeTextNodes();
    if (text) appendOwned(createWithText(*text));
}

// The old text nodes go first, then the given nodes are added one by one in the order of the list.
void ZTXmlElement::replaceWithTextArray(const List& nodes) {
    removeTextNodes();
    for (const auto& node : nodes) addElement(node);
}

// Looks the path up without creating anything. A path that does not resolve and an element without
// text both give nullopt, so a caller that must tell them apart has to resolve the path itself.
std::optional<std::string> ZTXmlElement::getText(std::string_view path) {
    auto element = resolvePath(path, false);
    if (!element) return std::nullopt;
    return element->getText();
}

// With creation allowed, resolvePath either returns an element or raises, which is why the result
// is used without a null test. Missing elements on the path are created before the text is set.
ZTXmlElement::Ref ZTXmlElement::setText(std::string_view path, std::string content) {
    auto element = resolvePath(path, true);
    element->setStringValue(std::move(content));
    return element;
}

// ---- typed reads

bool ZTXmlElement::tryGetTextAs(std::string_view typeCode, base::Value& result) const {
    // Both false results, no text and no converter for the type code, leave `result` untouched.
    auto text = getText();
    if (!text) return false;
    auto converter = ZTXmlTypeConversion::getConverter(typeCode);
    if (!converter) return false;
    // A text the converter rejects raises; it does not give false.
    result = converter->convertFrom(base::Value(std::move(*text)));
    return true;
}

// Turns either false result of tryGetTextAs into one InvalidCastException. An exception from the
// converter itself passes through unchanged.
base::Value ZTXmlElement::getTextAs(std::string_view typeCode) const {
    base::Value result;
    if (!tryGetTextAs(typeCode, result)) raise("InvalidCastException", "getTextAs:");
    return result;
}

// The default stands in for missing text or an unregistered type code only. Text that is present
// but rejected by its converter still raises, so a default does not hide malformed content.
base::Value ZTXmlElement::getTextAsWithDefault(std::string_view typeCode, const base::Value& defaultValue) const {
    base::Value result;
    if (!tryGetTextAs(typeCode, result)) return defaultValue;
    return result;
}

base::Value ZTXmlElement::getTextAs(std::string_view typeCode, std::string_view childPath) {
    // Checked before the path is walked, so an empty type code raises even when the path does not
    // resolve.
    if (typeCode.empty()) raise("ArgumentNullException", "getTextAs: NULL Type Code");
    auto element = resolvePath(childPath, false);
    // A path that leads nowhere gives a null value, whereas an element that is found but has no
    // text raises in getTextAs.
    if (!element) return {};
    return element->getTextAs(typeCode);
}

// The type to read is taken from the default value itself, so a null default, which has no type to
// offer, is refused. The default is returned both when the path does not resolve and when the
// element found has no text.
base::Value ZTXmlElement::getTextAsWithChildPathAndDefault(std::string_view childPath, const base::Value& defaultValue) {
    if (defaultValue.isNull()) raise("ArgumentNullException", "getTextAs: NULL default value");
    auto element = resolvePath(childPath, false);
    if (!element) return defaultValue;
    return element->getTextAsWithDefault(ZTXmlTypeConversion::typeCodeForValue(defaultValue), defaultValue);
}

// The getters from here on differ only in the type code they ask for and the cast of the result.
// The integer casts do no range check of their own: 300 cast to std::uint8_t would give 44, so
// keeping a value in range is up to the converter registered for the code.
bool ZTXmlElement::getTextAsBool() const { return getTextAs(ZTTypeCodeBool).boolValue(); }
std::int8_t ZTXmlElement::getTextAsChar() const {
    return static_cast<std::int8_t>(getTextAs(ZTTypeCodeChar).integerValue());
}
std::uint8_t ZTXmlElement::getTextAsByte() const {
    return static_cast<std::uint8_t>(getTextAs(ZTTypeCodeByte).integerValue());
}
std::int16_t ZTXmlElement::getTextAsInt16() const {
    return static_cast<std::int16_t>(getTextAs(ZTTypeCodeInt16).integerValue());
}
std::uint16_t ZTXmlElement::getTextAsUInt16() const {
    return static_cast<std::uint16_t>(getTextAs(ZTTypeCodeUInt16).integerValue());
}
std::int32_t ZTXmlElement::getTextAsInt32() const {
    return static_cast<std::int32_t>(getTextAs(ZTTypeCodeInt32).integerValue());
}
std::uint32_t ZTXmlElement::getTextAsUInt32() const {
    return static_cast<std::uint32_t>(getTextAs(ZTTypeCodeUInt32).integerValue());
}
std::int64_t ZTXmlElement::getTextAsInt64() const { return getTextAs(ZTTypeCodeInt64).integerValue(); }
// The cast to unsigned works modulo 2^64, so a value carried as -1 comes out as
// 18446744073709551615.
std::uint64_t ZTXmlElement::getTextAsUInt64() const {
    return static_cast<std::uint64_t>(getTextAs(ZTTypeCodeUInt64).integerValue());
}
// Read as a double and then narrowed, so the result is the float nearest to that double.
float ZTXmlElement::getTextAsSingle() const { return static_cast<float>(getTextAs(ZTTypeCodeSingle).doubleValue()); }
double ZTXmlElement::getTextAsDouble() const { return getTextAs(ZTTypeCodeDouble).doubleValue(); }
// Unlike getTextAsGuid, no check follows the cast: the caller receives whatever objectAs yields.
std::shared_ptr<ZTDecimalNumber> ZTXmlElement::getTextAsDecimal() const {
    return getTextAs(ZTTypeCodeDecimal).objectAs<ZTDecimalNumber>();
}
ZTGuid::Ref ZTXmlElement::getTextAsGuid() const {
    auto guid = getTextAs(ZTTypeCodeGuid).objectAs<ZTGuid>();
    if (!guid) raise("InvalidCastException", "getTextAs:");  // only a replaced converter gives something else
    return guid;
}
base::Date ZTXmlElement::getTextAsDate() const {
    const base::Value value = getTextAs(ZTTypeCodeDate);
    // The value must hold a date before it is dereferenced below; one of another kind is reported
    // like a missing text.
    if (!value.date()) raise("InvalidCastException", "getTextAs:");
    return *value.date();
}

// ---- typed writes

void ZTXmlElement::setTextTo(std::string_view typeCode, const base::Value& value) {
    auto converter = ZTXmlTypeConversion::getConverter(typeCode);
    if (!converter)
        raise("ApplicationException", "Unable to retrieve converter for the specified type: " + std::string(typeCode));
    // A converter that gives no text makes replaceText raise ArgumentException instead of clearing
    // the element.
    replaceText(converter->convertTo(value));
}

// The setters wrap the value in a base::Value and leave the formatting to the converter of their
// type code. The 8-bit and 16-bit integers are widened to int first, which holds all their values,
// so they are stored as numbers and not as characters.
void ZTXmlElement::setTextToBool(bool value) { setTextTo(ZTTypeCodeBool, base::Value(value)); }
void ZTXmlElement::setTextToChar(std::int8_t value) { setTextTo(ZTTypeCodeChar, base::Value(static_cast<int>(value))); }
void ZTXmlElement::setTextToByte(std::uint8_t value) { setTextTo(ZTTypeCodeByte, base::Value(static_cast<int>(value))); }
void ZTXmlElement::setTextToInt16(std::int16_t value) {
    setTextTo(ZTTypeCodeInt16, base::Value(static_cast<int>(value)));
}
void ZTXmlElement::setTextToUInt16(std::uint16_t value) {
    setTextTo(ZTTypeCodeUInt16, base::Value(static_cast<int>(value)));
}
void ZTXmlElement::setTextToInt32(std::int32_t value) { setTextTo(ZTTypeCodeInt32, base::Value(value)); }
// Widened to a 64-bit signed type because values above 2147483647 do not fit an int.
void ZTXmlElement::setTextToUInt32(std::uint32_t value) {
    setTextTo(ZTTypeCodeUInt32, base::Value(static_cast<long long>(value)));
}
void ZTXmlElement::setTextToInt64(std::int64_t value) {
    setTextTo(ZTTypeCodeInt64, base::Value(static_cast<long long>(value)));
}
// Kept unsigned: values above 9223372036854775807 have no signed 64-bit counterpart.
void ZTXmlElement::setTextToUInt64(std::uint64_t value) {
    setTextTo(ZTTypeCodeUInt64, base::Value(static_cast<unsigned long long>(value)));
}
void ZTXmlElement::setTextToSingle(float value) { setTextTo(ZTTypeCodeSingle, base::Value(static_cast<double>(value))); }
void ZTXmlElement::setTextToDouble(double value) { setTextTo(ZTTypeCodeDouble, base::Value(value)); }
// A null pointer is passed on as a null value, so the Decimal converter decides what becomes of
// it.
void ZTXmlElement::setTextToDecimal(const std::shared_ptr<ZTDecimalNumber>& value) {
    setTextTo(ZTTypeCodeDecimal, value ? base::Value(value) : base::Value());
}
// The argument is only borrowed, so the value is given a copy that can outlive it.
void ZTXmlElement::setTextToGuid(const ZTGuid& value) { setTextTo(ZTTypeCodeGuid, base::Value(value.copy())); }
void ZTXmlElement::setTextToDate(base::Date value) { setTextTo(ZTTypeCodeDate, base::Value(value)); }

// ---- typed factories

namespace {

// Creates a detached element and lets the given setter fill it. When the setter raises, the
// element is released on the way out and the caller receives only the exception.
template <class Setter>
ZTXmlElement::Ref elementWith(std::string name, Setter&& set) {
    auto element = ZTXmlElement::elementWithName(std::move(name));
    set(*element);
    return element;
}

}  // namespace

// Each factory below runs the setter of the same type, so an element made here carries the same
// text as one created by name and then set. A change to a setter therefore changes its factory
// too.
ZTXmlElement::Ref ZTXmlElement::elementWithNameBoolValue(std::string name, bool value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToBool(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameCharValue(std::string name, std::int8_t value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToChar(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameByteValue(std::string name, std::uint8_t value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToByte(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameInt16Value(std::string name, std::int16_t value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToInt16(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameUInt16Value(std::string name, std::uint16_t value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToUInt16(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameInt32Value(std::string name, std::int32_t value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToInt32(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameUInt32Value(std::string name, std::uint32_t value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToUInt32(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameInt64Value(std::string name, std::int64_t value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToInt64(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameUInt64Value(std::string name, std::uint64_t value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToUInt64(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameSingleValue(std::string name, float value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToSingle(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameDoubleValue(std::string name, double value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToDouble(value); });
}
// A null decimal takes the same route as in setTextToDecimal, and a failure there means no element
// is returned.
ZTXmlElement::Ref ZTXmlElement::elementWithNameDecimalValue(std::string name,
                                                           const std::shared_ptr<ZTDecimalNumber>& value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToDecimal(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameGuidValue(std::string name, const ZTGuid& value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToGuid(value); });
}
ZTXmlElement::Ref ZTXmlElement::elementWithNameDateValue(std::string name, base::Date value) {
    return elementWith(std::move(name), [&](ZTXmlElement& e) { e.setTextToDate(value); });
}

}  // namespace zentile
