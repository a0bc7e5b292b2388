/*
 * Turns the yes/no answer of a subclass's try methods into a result or an exception. convertFrom
 * and convertTo are the entry points and call the virtual try methods, whose base versions raise,
 * so a subclass overrides the direction it needs.
 */
#include "Zentile/Xml/ZTTypeConverter.h"

#include "platform/base/Exception.h"

namespace zentile {

namespace {

// The printable form of a value as the messages show it (a text without quotes).
std::string printable(const base::Value& value) { return value.isText() ? *value.text() : value.description(); }

}  // namespace

base::Value ZTSimpleStringConverter::convertFrom(const base::Value& object) {
    // Null is let through before the type check, so a subclass's parser is not asked about it.
    if (object.isNull()) return {};
    if (!object.isText())
        throw base::Exception("InvalidCastException", "convertFrom:Only conversion from NSString are supported");
    std::string text = *object.text();
    base::Value result;
    if (!tryConvertFromString(text, result))
        throw base::Exception("InvalidCastException", "convertFrom:Could not convert the specified string " + text);
    return result;
}

bool ZTSimpleStringConverter::tryConvertFromString(const std::string&, base::Value&) {
    throw base::Exception("NotImplementedException", "tryConvertFromString:method is not overriden by sub-class");
}

std::string ZTSimpleStringConverter::convertTo(const base::Value& value) {
    std::string text;
    // No null check here: the subclass decides, and a false answer raises with the printable
    // value.
    if (!tryConvertToString(value, text))
        throw base::Exception("InvalidCastException",
                              "convertTo:Could not convert the specified value to string " + printable(value));
    return text;
}

bool ZTSimpleStringConverter::tryConvertToString(const base::Value&, std::string&) {
    throw base::Exception("NotImplementedException", "tryConvertToString:method is not overriden by sub-class");
}

}  // namespace zentile
