/*
 * Declares the stock converters as stateless classes over ZTSimpleStringConverter: each overrides
 * the two try methods, and the inherited convertFrom and convertTo call these and raise when the
 * answer is false. Instances come from create(), since the constructors are private. When writing,
 * the integer converters cut a held number to their own width, so writing may lose what reading
 * would refuse.
 */
#pragma once
// The built-in converters, one per type code (see ZTXmlTypeConversion). Text to value: integer and floating-point
// texts are trimmed and must be a whole number in range (no trailing characters, no range error); value to text:
// the printf conversions of the C locale ("%d", "%f" with six decimals, ...), booleans as "true"/"false".
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTTypeConverter.h"

namespace zentile {

// "B"
class ZTBoolConverter : public ZTSimpleStringConverter {
public:
    // Uses new because make_shared cannot reach the private constructor; the classes below do the
    // same.
    static std::shared_ptr<ZTBoolConverter> create() { return std::shared_ptr<ZTBoolConverter>(new ZTBoolConverter); }
    // Trimmed and compared without case, so " TRUE " is true; "1" and "yes" fail.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTBoolConverter() = default;
};

// "c": one UTF-16 unit, its low 8 bits as a signed value
class ZTCharConverter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTCharConverter> create() { return std::shared_ptr<ZTCharConverter>(new ZTCharConverter); }
    // "A" gives 65, an empty text gives 0 and "AB" fails.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    // 65 writes "A"; 0 writes an empty text, which reads back as 0.
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTCharConverter() = default;
};

// "C"
class ZTByteConverter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTByteConverter> create() { return std::shared_ptr<ZTByteConverter>(new ZTByteConverter); }
    // Takes a number from 0 to 255, not a character: "65" gives 65 and "A" fails.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    // A held -1 is written as "255".
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTByteConverter() = default;
};

// "s"
class ZTInt16Converter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTInt16Converter> create() { return std::shared_ptr<ZTInt16Converter>(new ZTInt16Converter); }
    // Accepts -32768 to 32767; "32768" fails.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    // 65535 is cut to 16 bits and written as "-1".
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTInt16Converter() = default;
};

// "S"
class ZTUInt16Converter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTUInt16Converter> create() { return std::shared_ptr<ZTUInt16Converter>(new ZTUInt16Converter); }
    // Accepts 0 to 65535 with an optional sign, so "+5" gives 5.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTUInt16Converter() = default;
};

// "i"
class ZTInt32Converter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTInt32Converter> create() { return std::shared_ptr<ZTInt32Converter>(new ZTInt32Converter); }
    // Accepts -2147483648 to 2147483647; "1.0" fails because the point is not a digit.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    // A held double loses its fraction toward zero: 2.9 writes "2" and -2.9 writes "-2".
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTInt32Converter() = default;
};

// "I"
class ZTUInt32Converter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTUInt32Converter> create() { return std::shared_ptr<ZTUInt32Converter>(new ZTUInt32Converter); }
    // Accepts 0 to 4294967295; the first character after trimming must be a digit.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTUInt32Converter() = default;
};

// "q"
class ZTInt64Converter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTInt64Converter> create() { return std::shared_ptr<ZTInt64Converter>(new ZTInt64Converter); }
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    // A held double beyond the range is pinned to its end: 1e300 writes "9223372036854775807".
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTInt64Converter() = default;
};

// "Q"
class ZTUInt64Converter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTUInt64Converter> create() { return std::shared_ptr<ZTUInt64Converter>(new ZTUInt64Converter); }
    // Accepts up to 18446744073709551615; the upper half does not fit a signed integer, so its
    // bits are what is kept.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTUInt64Converter() = default;
};

// "f"
class ZTSingleConverter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTSingleConverter> create() { return std::shared_ptr<ZTSingleConverter>(new ZTSingleConverter); }
    // Rounds to float and then widens, so "0.1" is held as about 0.100000001.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTSingleConverter() = default;
};

// "d"
class ZTDoubleConverter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTDoubleConverter> create() { return std::shared_ptr<ZTDoubleConverter>(new ZTDoubleConverter); }
    // The separator is a full stop in any process locale, so "1,5" fails.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    // Six decimals do not keep a value exactly: 0.1234567 writes "0.123457" and 0.0000001 writes
    // "0.000000".
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTDoubleConverter() = default;
};

// ZTDecimalNumber objects
class ZTDecimalConverter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTDecimalConverter> create() { return std::shared_ptr<ZTDecimalConverter>(new ZTDecimalConverter); }
    // Does not fail: "abc" gives not a number, and "12abc" gives 12 because parsing stops at the
    // first misfit.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTDecimalConverter() = default;
};

// texts, unchanged
class ZTStringConverter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTStringConverter> create() { return std::shared_ptr<ZTStringConverter>(new ZTStringConverter); }
    // Succeeds for any text and keeps its blanks.
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    // Numbers, dates and objects fail; none is formatted here.
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTStringConverter() = default;
};

// dates (base::Date) in the invariant form "yyyy-MM-dd'T'HH:mm:ssZZ", written in the device's time zone
class ZTDateConverter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTDateConverter> create() { return std::shared_ptr<ZTDateConverter>(new ZTDateConverter); }
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    // Fails when the value holds no date.
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTDateConverter() = default;
};

// guids (ZTGuid objects) in their 36-character text form
class ZTGuidConverter : public ZTSimpleStringConverter {
public:
    static std::shared_ptr<ZTGuidConverter> create() { return std::shared_ptr<ZTGuidConverter>(new ZTGuidConverter); }
    bool tryConvertFromString(const std::string& text, base::Value& result) override;
    // Fails unless the value holds a ZTGuid object.
    bool tryConvertToString(const base::Value& value, std::string& result) override;

private:
    ZTGuidConverter() = default;
};

}  // namespace zentile
