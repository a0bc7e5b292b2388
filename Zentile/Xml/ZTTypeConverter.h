#pragma once
// Converters between element text and typed values. The value side is a base::Value: numbers as bool, integer
// (holding the converter's width; unsigned 64-bit values keep their bit pattern) or double, texts as text, dates
// as base::Date, decimals and guids as objects.
//
// ZTSimpleStringConverter turns the try operations of a subclass into named exceptions: a text that does not
// convert raises "InvalidCastException". Converters keep no state and may be shared across threads.
#include <string>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTTypeConverter {
public:
    virtual ~ZTTypeConverter() = default;
    // Text to value; null gives null.
    virtual base::Value convertFrom(const base::Value& object) = 0;
    // Value to text.
    virtual std::string convertTo(const base::Value& value) = 0;
};

class ZTSimpleStringConverter : public base::Object, public ZTTypeConverter {
public:
    static std::shared_ptr<ZTSimpleStringConverter> create() {
        return std::shared_ptr<ZTSimpleStringConverter>(new ZTSimpleStringConverter);
    }

    base::Value convertFrom(const base::Value& object) override;
    // False leaves `result` untouched. The base raises "NotImplementedException".
    virtual bool tryConvertFromString(const std::string& text, base::Value& result);
    std::string convertTo(const base::Value& value) override;
    virtual bool tryConvertToString(const base::Value& value, std::string& result);

protected:
    ZTSimpleStringConverter() = default;
};

}  // namespace zentile
