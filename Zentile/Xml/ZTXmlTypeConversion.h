#pragma once
// The process-wide registry of type converters, keyed by type code. It is filled with the built-in converters
// before its first use and lives until the process ends; `addConverter` replaces or extends the set for the whole
// process. Every operation holds the registry's lock, so converters can be looked up from any thread.
#include <memory>
#include <string_view>

#include "Zentile/Xml/ZTTypeConverter.h"

namespace zentile {

// Type codes.
inline constexpr const char* ZTTypeCodeBool = "B";
inline constexpr const char* ZTTypeCodeChar = "c";
inline constexpr const char* ZTTypeCodeByte = "C";
inline constexpr const char* ZTTypeCodeInt16 = "s";
inline constexpr const char* ZTTypeCodeUInt16 = "S";
inline constexpr const char* ZTTypeCodeInt32 = "i";
inline constexpr const char* ZTTypeCodeUInt32 = "I";
inline constexpr const char* ZTTypeCodeInt64 = "q";
inline constexpr const char* ZTTypeCodeUInt64 = "Q";
inline constexpr const char* ZTTypeCodeSingle = "f";
inline constexpr const char* ZTTypeCodeDouble = "d";
inline constexpr const char* ZTTypeCodeDecimal = "{NSDecimalNumber=#b8b4b1b1b1b1b16[0S]}";
inline constexpr const char* ZTTypeCodeDate = "{NSDate=#}";
inline constexpr const char* ZTTypeCodeString = "{NSString=#}";
inline constexpr const char* ZTTypeCodeGuid = "{ZTGuid=#^{__CFUUID}}";

// Exported; nothing reads it.
inline constexpr long kDecimalBase = 10;

class ZTXmlTypeConversion : public base::Object {
public:
    static void addConverter(const char* typeCode, std::shared_ptr<ZTTypeConverter> converter);
    static bool hasConverter(std::string_view typeCode);
    // Null when nothing is registered under the code.
    static std::shared_ptr<ZTTypeConverter> getConverter(std::string_view typeCode);
    // The type code a value converts with: bool "B", integer "q", double "d", text, date, decimal or guid;
    // empty for any other kind.
    static const char* typeCodeForValue(const base::Value& value);

private:
    ZTXmlTypeConversion() = default;
};

}  // namespace zentile
