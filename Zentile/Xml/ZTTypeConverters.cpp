/*
 * Converts between text and typed values, mostly through shared templates for which each converter
 * picks a width. Reading a number goes from trimmed text through a strict parser to a range check
 * and stores a result only on success; writing first narrows the held number to the converter's
 * own type and then formats it without regard to the process locale. The two directions treat
 * excess differently: an integer text out of range is refused, while a held integer too wide is
 * cut. Text, date, decimal and guid converters skip these templates and work with their own value
 * types.
 */
#include "Zentile/Xml/ZTTypeConverters.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "Zentile/Xml/ZTDecimalNumber.h"
#include "Zentile/Utility/InvariantDates.h"
#include "Zentile/Utility/TextTrimming.h"
#include "Zentile/Utility/ZTUnicode.h"
#include "platform/base/TextValues.h"

namespace zentile {

namespace {

// Number texts are read and written the same way whatever locale the process runs in.
locale_t cLocale() {
    // Function-local so that it is built on first use and shared from then on; it is not freed.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtol-family semantics on a trimmed text: an optional sign (when `allowSign`), decimal digits up to the end,
// no overflow of the 64-bit parser.
bool parseSigned(const std::string& text, long long& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    unsigned long long magnitude = 0;
    // The negative side reaches one further, so "-9223372036854775808" is accepted while the same
    // digits without the sign are not.
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1
                 : static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const unsigned d = static_cast<unsigned>(c - '0');
        // Tested before multiplying, since the product could already have wrapped. With the
        // positive limit and 922337203685477580 read so far, 7 still fits, but 8 lowers the bound
        // to 922337203685477579 and fails.
        if (magnitude > (limit - d) / 10) return false;  // the parser's range error
        magnitude = magnitude * 10 + d;
    }
    // Negating in unsigned arithmetic covers the magnitude 9223372036854775808, which has no
    // positive long long.
    value = negative ? static_cast<long long>(0ull - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// strtoul-family on a trimmed text whose first character must be a digit.
bool parseUnsigned(const std::string& text, unsigned long long& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    unsigned long long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const unsigned d = static_cast<unsigned>(c - '0');
        if (result > (std::numeric_limits<unsigned long long>::max() - d) / 10) return false;
        result = result * 10 + d;
    }
    value = result;
    return true;
}

template <class T>
bool convertSigned(const std::string& text, base::Value& result) {
    const std::string t = trimWhitespace(text);
    long long value = 0;
    if (t.empty() || !parseSigned(t, value)) return false;
    // Parsed at 64 bits and then compared, so "40000" is refused for a 16-bit type instead of
    // wrapping to -25536.
    if (value < static_cast<long long>(std::numeric_limits<T>::min()) ||
        value > static_cast<long long>(std::numeric_limits<T>::max()))
        return false;
    result = base::Value(static_cast<long long>(value));
    return true;
}

// The unsigned widths below 64 bits take strtol's grammar (a sign is allowed, so "-0" gives 0).
template <class T>
bool convertSmallUnsigned(const std::string& text, base::Value& result) {
    const std::string t = trimWhitespace(text);
    long long value = 0;
    if (t.empty() || !parseSigned(t, value)) return false;
    if (value < 0 || value > static_cast<long long>(std::numeric_limits<T>::max())) return false;
    result = base::Value(value);
    return true;
}

template <class T>
bool convertUnsigned(const std::string& text, base::Value& result) {
    const std::string t = trimWhitespace(text);
    unsigned long long value = 0;
    if (!parseUnsigned(t, value) || value > std::numeric_limits<T>::max()) return false;
    result = base::Value(static_cast<unsigned long long>(value));  // 64-bit values keep their bit pattern
    return true;
}

template <class F>
bool convertFloating(const std::string& text, base::Value& result) {
    const std::string t = trimWhitespace(text);
    if (t.empty()) return false;
    char* end = nullptr;
    // The strto functions set errno on a range error but leave it alone on success, so an older
    // ERANGE would be mistaken for this call's.
    errno = 0;
    F value;
    if constexpr (std::is_same_v<F, float>)
        value = strtof_l(t.c_str(), &end, cLocale());
    else
        value = strtod_l(t.c_str(), &end, cLocale());
    // The end check refuses "1.5x"; ERANGE refuses "1e400". The C parser also takes "inf", "nan"
    // and hexadecimal forms, and these pass.
    if (errno == ERANGE || end != t.c_str() + t.size()) return false;
    result = base::Value(static_cast<double>(value));
    return true;
}

// The value of a boxed number in the converter's own width: a wider value is cut to that width.
template <class T>
T numberAs(const base::Value& value) {
    // C++ does not define the cast of a double outside the integer type's range, so the limits are
    // handled before the cast to 64 bits.
    if (value.isDouble()) {
        const double d = value.doubleValue();
        if (std::isnan(d)) return 0;
        // Values from 2^63 up would not survive the detour through long long below, so the
        // unsigned 64-bit type handles them first.
        if constexpr (std::is_same_v<T, unsigned long long> || std::is_same_v<T, std::uint64_t>) {
            if (d >= 9223372036854775808.0)
                return d >= 18446744073709551616.0 ? std::numeric_limits<T>::max() : static_cast<T>(d);
        }
        // The literal rounds to 2^63 as a double, the first value that long long cannot hold,
        // hence >=.
        if (d >= 9223372036854775807.0) return static_cast<T>(std::numeric_limits<long long>::max());
        if (d <= -9223372036854775808.0) return static_cast<T>(std::numeric_limits<long long>::min());
        // The fraction goes first, then the high bits: 40000.7 as a 16-bit signed value gives
        // 40000 and then -25536.
        return static_cast<T>(static_cast<long long>(d));
    }
    return static_cast<T>(value.integerValue());
}

template <class T>
bool writeInteger(const base::Value& value, std::string& result) {
    if (!value.isNumber()) return false;
    // The longest 64-bit values take 20 characters, so to_chars cannot run out of room and ec is
    // not looked at.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, numberAs<T>(value));
    result.assign(buffer, end);
    return true;
}

// "%f": six decimals; std::to_chars with a precision is specified as printf in the C locale.
template <class F>
bool writeFloating(const base::Value& value, std::string& result) {
    if (!value.isNumber()) return false;
    // The float converter loses precision here, before formatting: 16777217 is written as
    // "16777216.000000".
    const F number = static_cast<F>(value.doubleValue());
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed, 6);
    if (ec != std::errc()) return false;
    result.assign(buffer, end);
    return true;
}

}  // namespace

// ---- "B"

bool ZTBoolConverter::tryConvertFromString(const std::string& text, base::Value& result) {
    const std::string t = trimWhitespace(text);
    if (base::equalsIgnoringCase(t, "true")) {
        result = base::Value(true);
        return true;
    }
    if (base::equalsIgnoringCase(t, "false")) {
        result = base::Value(false);
        return true;
    }
    return false;
}

bool ZTBoolConverter::tryConvertToString(const base::Value& value, std::string& result) {
    if (!value.isNumber()) return false;
    result = value.boolValue() ? "true" : "false";
    return true;
}

// ---- "c"

bool ZTCharConverter::tryConvertFromString(const std::string& text, base::Value& result) {
    // A single unit is taken unchanged (so a lone blank is a blank); longer texts are trimmed first.
    const std::string t = ztunicode::utf16Length(text, text.size()) >= 2 ? trimWhitespace(text) : text;
    // Reached by an empty text and also by two or more blanks, which were trimmed away; a single
    // blank gives 32 instead.
    if (t.empty()) {
        result = base::Value(0);
        return true;
    }
    const std::u16string units = ztunicode::toUtf16(t);
    // A character outside the basic plane takes two units and is refused.
    if (units.size() != 1) return false;
    // U+00E9 has the code 233 and becomes -23; U+0141 keeps just 0x41 and becomes 65.
    result = base::Value(static_cast<int>(static_cast<std::int8_t>(units[0] & 0xFF)));
    return true;
}

bool ZTCharConverter::tryConvertToString(const base::Value& value, std::string& result) {
    if (!value.isNumber()) return false;
    // The byte stands for the character of that code in Latin-1, so what is written reads back as the same
    // value; the byte 0 writes nothing (as "%c" into a C string does).
    const auto byte = static_cast<unsigned char>(numberAs<std::int8_t>(value));
    // The unsigned byte keeps -23 as 233 and so as U+00E9; widening the signed value would give
    // U+FFE9.
    const char16_t unit = byte;
    result = byte ? ztunicode::toUtf8(std::u16string_view(&unit, 1)) : std::string();
    return true;
}

// ---- integers

bool ZTByteConverter::tryConvertFromString(const std::string& text, base::Value& result) {
    return convertSmallUnsigned<std::uint8_t>(text, result);
}
bool ZTByteConverter::tryConvertToString(const base::Value& value, std::string& result) {
    // Writing does not check the range: 256 is cut to 8 bits and gives "0".
    return writeInteger<std::uint8_t>(value, result);
}

bool ZTInt16Converter::tryConvertFromString(const std::string& text, base::Value& result) {
    return convertSigned<std::int16_t>(text, result);
}
bool ZTInt16Converter::tryConvertToString(const base::Value& value, std::string& result) {
    return writeInteger<std::int16_t>(value, result);
}

bool ZTUInt16Converter::tryConvertFromString(const std::string& text, base::Value& result) {
    return convertSmallUnsigned<std::uint16_t>(text, result);
}
bool ZTUInt16Converter::tryConvertToString(const base::Value& value, std::string& result) {
    return writeInteger<std::uint16_t>(value, result);
}

bool ZTInt32Converter::tryConvertFromString(const std::string& text, base::Value& result) {
    return convertSigned<std::int32_t>(text, result);
}
bool ZTInt32Converter::tryConvertToString(const base::Value& value, std::string& result) {
    return writeInteger<std::int32_t>(value, result);
}

bool ZTUInt32Converter::tryConvertFromString(const std::string& text, base::Value& result) {
    // This width uses the unsigned parser, so "+5" is refused here though the 8- and 16-bit
    // converters take it.
    return convertUnsigned<std::uint32_t>(text, result);
}
bool ZTUInt32Converter::tryConvertToString(const base::Value& value, std::string& result) {
    return writeInteger<std::uint32_t>(value, result);
}

bool ZTInt64Converter::tryConvertFromString(const std::string& text, base::Value& result) {
    return convertSigned<std::int64_t>(text, result);
}
bool ZTInt64Converter::tryConvertToString(const base::Value& value, std::string& result) {
    return writeInteger<std::int64_t>(value, result);
}

bool ZTUInt64Converter::tryConvertFromString(const std::string& text, base::Value& result) {
    return convertUnsigned<std::uint64_t>(text, result);
}
bool ZTUInt64Converter::tryConvertToString(const base::Value& value, std::string& result) {
    // The integer that holds the bit pattern is cast back to unsigned: -1 is written as
    // "18446744073709551615".
    return writeInteger<std::uint64_t>(value, result);
}

// ---- floating point

bool ZTSingleConverter::tryConvertFromString(const std::string& text, base::Value& result) {
    // strtof_l reports a range error at the float limits, so "1e39" fails here and passes as a
    // double.
    return convertFloating<float>(text, result);
}
bool ZTSingleConverter::tryConvertToString(const base::Value& value, std::string& result) {
    return writeFloating<float>(value, result);
}

bool ZTDoubleConverter::tryConvertFromString(const std::string& text, base::Value& result) {
    return convertFloating<double>(text, result);
}
bool ZTDoubleConverter::tryConvertToString(const base::Value& value, std::string& result) {
    return writeFloating<double>(value, result);
}

// ---- decimal

bool ZTDecimalConverter::tryConvertFromString(const std::string& text, base::Value& result) {
    // Whatever the parser gives counts (text without a number gives "not a number").
    result = base::Value(ZTDecimalNumber::decimalNumberWithString(text));
    return true;
}

bool ZTDecimalConverter::tryConvertToString(const base::Value& value, std::string& result) {
    // A plain number is not accepted, just a ZTDecimalNumber object; its "NaN" reads back as not a
    // number because it has no digit.
    auto number = value.objectAs<ZTDecimalNumber>();
    if (!number) return false;
    result = number->stringValue();
    return true;
}

// ---- text

bool ZTStringConverter::tryConvertFromString(const std::string& text, base::Value& result) {
    result = base::Value(text);
    return true;
}

bool ZTStringConverter::tryConvertToString(const base::Value& value, std::string& result) {
    if (!value.isText()) return false;
    result = *value.text();
    return true;
}

// ---- date

bool ZTDateConverter::tryConvertFromString(const std::string& text, base::Value& result) {
    // No trimming here: the text goes to the date helper as it stands.
    auto date = dateWithInvariantFormatString(text);
    if (!date) return false;
    result = base::Value(*date);
    return true;
}

bool ZTDateConverter::tryConvertToString(const base::Value& value, std::string& result) {
    const base::Date* date = value.date();
    if (!date) return false;
    result = stringWithInvariantFormat(*date);
    return true;
}

// ---- guid

bool ZTGuidConverter::tryConvertFromString(const std::string& text, base::Value& result) {
    ZTGuid::Ref guid;
    // The guid is parsed into its own variable, so a failed parse leaves result as it was.
    if (!ZTGuid::tryParseGuid(text, guid)) return false;
    result = base::Value(guid);
    return true;
}

bool ZTGuidConverter::tryConvertToString(const base::Value& value, std::string& result) {
    auto guid = value.objectAs<ZTGuid>();
    if (!guid) return false;
    result = guid->stringValue();
    return true;
}

}  // namespace zentile
