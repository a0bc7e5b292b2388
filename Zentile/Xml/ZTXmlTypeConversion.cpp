/*
 * Maps type codes to converters for the whole process and picks the code that fits a given value.
 * One table, filled with the built-in converters on first use, is shared by the registration, test
 * and lookup functions under a single lock. A caller holding a value takes its code from
 * typeCodeForValue and hands it to getConverter; an empty code means the value's kind has none.
 */
#include "Zentile/Xml/ZTXmlTypeConversion.h"

#include <map>
#include <mutex>
#include <string>

#include "Zentile/Xml/ZTDecimalNumber.h"
#include "Zentile/Xml/ZTTypeConverters.h"

namespace zentile {

namespace {

struct Registry {
    std::mutex lock;
    // std::less<> compares a string_view with the stored strings directly, so a lookup builds no
    // temporary std::string.
    std::map<std::string, std::shared_ptr<ZTTypeConverter>, std::less<>> converters;

    // Needs no lock: the function-local static in registry() is initialised once, even when
    // several threads arrive together.
    Registry() {
        converters[ZTTypeCodeBool] = ZTBoolConverter::create();
        converters[ZTTypeCodeChar] = ZTCharConverter::create();
        converters[ZTTypeCodeByte] = ZTByteConverter::create();
        converters[ZTTypeCodeInt16] = ZTInt16Converter::create();
        converters[ZTTypeCodeUInt16] = ZTUInt16Converter::create();
        converters[ZTTypeCodeInt32] = ZTInt32Converter::create();
        converters[ZTTypeCodeUInt32] = ZTUInt32Converter::create();
        converters[ZTTypeCodeInt64] = ZTInt64Converter::create();
        converters[ZTTypeCodeUInt64] = ZTUInt64Converter::create();
        converters[ZTTypeCodeSingle] = ZTSingleConverter::create();
        converters[ZTTypeCodeDouble] = ZTDoubleConverter::create();
        converters[ZTTypeCodeDecimal] = ZTDecimalConverter::create();
        converters[ZTTypeCodeDate] = ZTDateConverter::create();
        converters[ZTTypeCodeString] = ZTStringConverter::create();
        converters[ZTTypeCodeGuid] = ZTGuidConverter::create();
    }
};

// Made on first use and never freed, so lookups during static destruction still work.
Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

}  // namespace

void ZTXmlTypeConversion::addConverter(const char* typeCode, std::shared_ptr<ZTTypeConverter> converter) {
    if (!typeCode) return;
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Replaces an earlier entry. A null converter is stored as well, after which hasConverter
    // answers false for that code.
    r.converters[typeCode] = std::move(converter);
}

bool ZTXmlTypeConversion::hasConverter(std::string_view typeCode) {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.converters.find(typeCode);
    return it != r.converters.end() && it->second;
}

std::shared_ptr<ZTTypeConverter> ZTXmlTypeConversion::getConverter(std::string_view typeCode) {
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.converters.find(typeCode);
    // The caller shares ownership, so a converter replaced later lives on until that caller
    // releases it.
    return it == r.converters.end() ? nullptr : it->second;
}

const char* ZTXmlTypeConversion::typeCodeForValue(const base::Value& value) {
    switch (value.kind()) {
        case base::Value::Kind::Bool: return ZTTypeCodeBool;
        // The value's kind carries no width, so 5 converts as "q", not as "i" or "s".
        case base::Value::Kind::Integer: return ZTTypeCodeInt64;
        case base::Value::Kind::Double: return ZTTypeCodeDouble;
        case base::Value::Kind::Text: return ZTTypeCodeString;
        case base::Value::Kind::Date: return ZTTypeCodeDate;
        case base::Value::Kind::Object:
            if (value.objectAs<ZTDecimalNumber>()) return ZTTypeCodeDecimal;
            if (value.objectAs<ZTGuid>()) return ZTTypeCodeGuid;
            return "";
        default: return "";
    }
}

}  // namespace zentile
