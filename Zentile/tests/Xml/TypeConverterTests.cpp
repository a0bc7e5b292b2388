/*
 * Checks the converters that turn XML text into values and values back into text, together with
 * the registry that hands them out by type code. Most tests ask the registry for a converter, feed
 * it a base::Value and compare the result or the exception raised. Rows in a parameterised table
 * cover reading through the non-throwing call, while plain tests cover writing, exceptions,
 * decimals, guids and dates. The registry and the C locale are shared by the whole process, so a
 * test that changes a built-in entry or the locale puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cmath>

#include "Zentile/Xml/ZTDecimalNumber.h"
#include "platform/base/Exception.h"
#include "Zentile/Xml/ZTTypeConverters.h"
#include "Zentile/Xml/ZTXmlTypeConversion.h"

using namespace zentile;

namespace {

// An unknown code is recorded as a failure that names it, but the null pointer is still returned,
// since googletest's fatal assertions cannot be used in a function that returns a value.
std::shared_ptr<ZTTypeConverter> converter(const char* code) {
    auto c = ZTXmlTypeConversion::getConverter(code);
    EXPECT_TRUE(c) << code;
    return c;
}

// Text to value: accepted texts with the integer (or double) they give, and rejected texts.
struct FromCase {
    const char* code;
    std::string text;
    // When this is false, expected is never read; the 0 in those rows only fills the field.
    bool accepted;
    double expected;  // compared through doubleValue(), exact for every value below
};

class ConverterFromText : public testing::TestWithParam<FromCase> {};

// Calls tryConvertFromString rather than convertFrom, so that a rejected text shows up as a false
// return instead of an exception.
TEST_P(ConverterFromText, AcceptsOrRejects) {
    const auto& c = GetParam();
    // The registry returns the general converter type, and the try call is reached through
    // ZTSimpleStringConverter. A null cast ends the test here, before the pointer is used.
    auto simple = std::dynamic_pointer_cast<ZTSimpleStringConverter>(converter(c.code));
    ASSERT_TRUE(simple);
    // A recognisable starting value, so the rejected branch can tell whether the converter wrote
    // to its out parameter.
    base::Value result("untouched");
    const bool ok = simple->tryConvertFromString(c.text, result);
    EXPECT_EQ(ok, c.accepted) << c.code << " '" << c.text << "'";
    if (ok) {
        EXPECT_TRUE(result.isNumber()) << result.description();
        EXPECT_EQ(result.doubleValue(), c.expected) << c.code << " '" << c.text << "'";
    } else {
        EXPECT_EQ(result, base::Value("untouched"));  // a failed try leaves the out value alone
    }
}

// Integer rows sit in pairs on both sides of a limit, such as 255 accepted and 256 rejected for
// "C". Signs differ by code: "C" takes "+7" but "I" refuses "+1", and "S" takes "-0" but not "-1".
// An empty text is a zero character for "c" and an error for "B", "C" and "f". For "c", U+00E9 is
// 233, which as a signed 8-bit number is 233 - 256 = -23.
INSTANTIATE_TEST_SUITE_P(
    Table, ConverterFromText,
    testing::Values(
        FromCase{"B", " TRUE ", true, 1}, FromCase{"B", "False", true, 0}, FromCase{"B", "\ttrue\n", true, 1},
        FromCase{"B", "1", false, 0}, FromCase{"B", "yes", false, 0}, FromCase{"B", "", false, 0},
        FromCase{"c", "", true, 0}, FromCase{"c", " ", true, 32}, FromCase{"c", " a ", true, 97},
        FromCase{"c", "ab", false, 0}, FromCase{"c", "\xC3\xA9", true, -23},  // U+00E9: low 8 bits, signed
        FromCase{"c", "\xF0\x9F\x98\x80", false, 0},                         // two UTF-16 units
        FromCase{"C", "255", true, 255}, FromCase{"C", "256", false, 0}, FromCase{"C", "-1", false, 0},
        FromCase{"C", "+7", true, 7}, FromCase{"C", "7x", false, 0}, FromCase{"C", " 9 ", true, 9},
        FromCase{"C", "", false, 0}, FromCase{"C", "0x10", false, 0},
        FromCase{"s", "-32768", true, -32768}, FromCase{"s", "32767", true, 32767}, FromCase{"s", "32768", false, 0},
        FromCase{"S", "65535", true, 65535}, FromCase{"S", "-1", false, 0}, FromCase{"S", "-0", true, 0},
        FromCase{"S", "65536", false, 0},
        FromCase{"i", "-2147483648", true, -2147483648.0}, FromCase{"i", "2147483648", false, 0},
        FromCase{"i", "12 3", false, 0}, FromCase{"i", "-", false, 0}, FromCase{"i", "1.0", false, 0},
        FromCase{"I", "4294967295", true, 4294967295.0}, FromCase{"I", "4294967296", false, 0},
        FromCase{"I", "+1", false, 0}, FromCase{"I", " 1", true, 1}, FromCase{"I", "-1", false, 0},
        FromCase{"q", "9223372036854775807", true, 9223372036854775807.0},
        FromCase{"q", "-9223372036854775808", true, -9223372036854775808.0},
        FromCase{"q", "9223372036854775808", false, 0}, FromCase{"q", "99999999999999999999", false, 0},
        FromCase{"Q", "18446744073709551615", true, -1},  // the bit pattern of the largest value
        FromCase{"Q", "18446744073709551616", false, 0}, FromCase{"Q", "-1", false, 0},
        FromCase{"f", "3.5", true, 3.5}, FromCase{"f", "1e39", false, 0}, FromCase{"f", "-2.25e2", true, -225},
        FromCase{"f", "", false, 0},
        FromCase{"d", "2.25", true, 2.25}, FromCase{"d", "2.25abc", false, 0}, FromCase{"d", " 1e3 ", true, 1000},
        FromCase{"d", "1e400", false, 0}, FromCase{"d", "2,5", false, 0}),
    // The code and the text, spelled out where a character cannot stand in a test's name.
    [](const testing::TestParamInfo<FromCase>& info) {
        // googletest requires names that are unique within the suite and made only of letters,
        // digits and underscores. The code comes first, so "-1" under "C", "S", "I" and "Q" gives
        // four different names.
        std::string name = std::string(info.param.code) + "_";
        if (info.param.text.empty()) name += "empty";
        // Read as unsigned char because std::isalnum is undefined for negative values, which bytes
        // above 127 would be where char is signed. The two bytes C3 A9 become "x195x169".
        for (unsigned char ch : info.param.text) {
            if (std::isalnum(ch)) name += static_cast<char>(ch);
            else if (ch == ' ') name += "_";
            else if (ch == '+') name += "plus";
            else if (ch == '-') name += "minus";
            else if (ch == '.') name += "dot";
            else if (ch == ',') name += "comma";
            else name += "x" + std::to_string(ch);
        }
        // A text that begins "0x" would read as an address in the list of tests.
        for (auto at = name.find("0x"); at != std::string::npos; at = name.find("0x", at)) name.insert(++at, "_");
        return name;
    });

// The value holds a signed 64-bit integer, so the largest unsigned number is stored as -1; casting
// back to unsigned must give all 64 bits again. The second check writes the same number from an
// unsigned value.
TEST(TypeConverter, UnsignedSixtyFourKeepsItsBitPattern) {
    auto q = converter("Q");
    EXPECT_EQ(static_cast<std::uint64_t>(q->convertFrom(base::Value("18446744073709551615")).integerValue()),
              18446744073709551615ull);
    EXPECT_EQ(q->convertTo(base::Value(static_cast<unsigned long long>(18446744073709551615ull))),
              "18446744073709551615");
}

// Integer codes drop the fraction and keep only the low bits of their width: 3.9 becomes 3, 65535
// under "s" becomes -1, and 256 under "C" leaves 0. "f" and "d" write fixed notation with six
// decimals, so -1e-7 rounds to zero but keeps its sign. Any non-zero number is "true" for "B".
TEST(TypeConverter, ValueToTextTable) {
    struct Case {
        const char* code;
        base::Value value;
        const char* text;
    } cases[] = {
        {"B", base::Value(true), "true"}, {"B", base::Value(0), "false"}, {"B", base::Value(2.5), "true"},
        {"c", base::Value(97), "a"}, {"c", base::Value(0), ""}, {"c", base::Value(-23), "\xC3\xA9"},
        {"C", base::Value(255), "255"}, {"C", base::Value(256), "0"},  // cut to the converter's width
        {"s", base::Value(-5), "-5"}, {"s", base::Value(65535), "-1"},
        {"S", base::Value(65535), "65535"}, {"i", base::Value(-2147483647 - 1), "-2147483648"},
        {"i", base::Value(3.9), "3"}, {"I", base::Value(-1), "4294967295"},
        {"q", base::Value(static_cast<long long>(-9223372036854775807LL - 1)), "-9223372036854775808"},
        {"Q", base::Value(-1), "18446744073709551615"},
        {"f", base::Value(3.5), "3.500000"}, {"f", base::Value(0.1), "0.100000"},
        {"d", base::Value(2.25), "2.250000"}, {"d", base::Value(-1e-7), "-0.000000"},
        {"d", base::Value(1e20), "100000000000000000000.000000"}, {"d", base::Value(true), "1.000000"},
        {"{NSString=#}", base::Value(" kept "), " kept "},
    };
    for (const auto& c : cases) EXPECT_EQ(converter(c.code)->convertTo(c.value), c.text) << c.code;
}

TEST(TypeConverter, NumbersAreWrittenAndReadInTheCLocaleWhateverTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string behind the returned
    // pointer.
    const std::string saved = previous ? previous : "C";
    // A locale with a decimal comma, when the system has one; the test then proves the converters ignore it.
    const bool haveComma = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
    // These checks run even when neither locale could be set. They are non-fatal, so a failed one
    // still lets the test reach the line that restores the locale.
    EXPECT_EQ(converter("d")->convertTo(base::Value(2.5)), "2.500000");
    EXPECT_EQ(converter("d")->convertFrom(base::Value("2.5")).doubleValue(), 2.5);
    EXPECT_EQ(converter("f")->convertFrom(base::Value("0.25")).doubleValue(), 0.25);
    // Must come before the skip, which returns from the test and would otherwise leave the changed
    // locale to the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    if (!haveComma) GTEST_SKIP() << "no locale with a decimal comma installed";
}

TEST(TypeConverter, ConvertFromAndToRaiseNamedExceptions) {
    auto i = converter("i");
    // Null is let through when reading and gives null back, whereas convertTo refuses it in the
    // table below.
    EXPECT_TRUE(i->convertFrom(base::Value()).isNull());
    struct Case {
        // The call is wrapped so that it runs inside the try block of the loop and not while the
        // table is being built. The lambdas hold i by reference, which is fine as both live until
        // the test ends.
        std::function<void()> call;
        const char* reason;
    } cases[] = {
        {[&] { i->convertFrom(base::Value(5)); }, "convertFrom:Only conversion from NSString are supported"},
        {[&] { i->convertFrom(base::Value("x5")); }, "convertFrom:Could not convert the specified string x5"},
        {[&] { i->convertTo(base::Value("5")); }, "convertTo:Could not convert the specified value to string 5"},
        {[&] { i->convertTo(base::Value()); }, "convertTo:Could not convert the specified value to string null"},
        {[&] { converter("{NSString=#}")->convertTo(base::Value(5)); },
         "convertTo:Could not convert the specified value to string 5"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // Reached only when the call returned normally; without it a converter that stopped
            // throwing would pass unnoticed.
            ADD_FAILURE() << "no exception for " << c.reason;
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), "InvalidCastException");
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    // An instance of the base converter itself, with no conversion of its own. Its convertFrom
    // passes the text on to tryConvertFromString, which is why the reason below names that method
    // and not the one called.
    auto abstractConverter = ZTSimpleStringConverter::create();
    try {
        abstractConverter->convertFrom(base::Value("1"));
        ADD_FAILURE();
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.name(), "NotImplementedException");
        EXPECT_EQ(e.reason(), "tryConvertFromString:method is not overriden by sub-class");
    }
    EXPECT_THROW(abstractConverter->convertTo(base::Value(1)), base::Exception);
}

TEST(TypeConverter, TextConverterKeepsItsInputUntrimmed) {
    EXPECT_EQ(converter("{NSString=#}")->convertFrom(base::Value("  a b  ")), base::Value("  a b  "));
}

// Reading takes the longest numeric start of the text, so "12abc" gives 12, and "abc" gives NaN
// rather than an exception. Writing drops needless zeros and exponents. The 42-digit row keeps its
// first 38 digits and fills the other four with zeros; the first dropped digit is 9, yet the 8
// before it stays, so the number is cut and not rounded.
TEST(TypeConverter, Decimals) {
    auto decimal = converter(ZTTypeCodeDecimal);
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"12.50", "12.5"}, {"-0.001", "-0.001"}, {"  7", "7"}, {"1e3", "1000"}, {"2.5E-2", "0.025"},
        {"abc", "NaN"},    {"12abc", "12"},      {"-0", "0"},  {".5", "0.5"},   {"0001.2300", "1.23"},
        {"123456789012345678901234567890123456789012", "123456789012345678901234567890123456780000"},
    };
    for (const auto& c : cases) {
        auto value = decimal->convertFrom(base::Value(c.text));
        auto number = value.objectAs<ZTDecimalNumber>();
        ASSERT_TRUE(number) << c.text;
        // The NaN row takes part in the read-back check too, so isEqual has to treat two NaN
        // decimals as equal, unlike a comparison of doubles.
        EXPECT_EQ(decimal->convertTo(value), c.written) << c.text;
        // What is written reads back as the same number.
        EXPECT_TRUE(decimal->convertFrom(base::Value(c.written)).objectAs<ZTDecimalNumber>()->isEqual(number.get()))
            << c.text;
    }
    EXPECT_EQ(ZTDecimalNumber::decimalNumberWithString("2.5")->doubleValue(), 2.5);
    // Tested with isnan because a NaN double compares unequal even to itself.
    EXPECT_TRUE(std::isnan(ZTDecimalNumber::notANumber()->doubleValue()));
    EXPECT_THROW(decimal->convertTo(base::Value(2.5)), base::Exception);  // only decimal numbers
}

// The guid converter refuses braces around the text, and when writing it refuses a string even if
// that string is a well-formed guid. The date text is ten seconds past the start of 1970 in UTC,
// hence Date{10}; a date without a time is refused, and so is a plain number when writing.
TEST(TypeConverter, GuidsAndDatesAcceptOnlyTheirOwnKind) {
    auto guid = converter(ZTTypeCodeGuid);
    EXPECT_THROW(guid->convertFrom(base::Value("{0a4b7c2d-11e0-4f3a-8b6c-5d9e2f1a3c77}")), base::Exception);
    EXPECT_THROW(guid->convertTo(base::Value("0a4b7c2d-11e0-4f3a-8b6c-5d9e2f1a3c77")), base::Exception);
    auto date = converter(ZTTypeCodeDate);
    EXPECT_EQ(date->convertFrom(base::Value("1970-01-01T00:00:10+0000")), base::Value(base::Date{10}));
    EXPECT_THROW(date->convertFrom(base::Value("1970-01-01")), base::Exception);
    EXPECT_THROW(date->convertTo(base::Value(10)), base::Exception);
}

class FixedConverter : public ZTTypeConverter {
public:
    base::Value convertFrom(const base::Value&) override { return base::Value(42); }
    std::string convertTo(const base::Value&) override { return "forty-two"; }
};

TEST(TypeConverter, RegistryLookupAndReplacement) {
    const char* builtIn[] = {"B", "c", "C", "s", "S", "i", "I", "q", "Q", "f", "d",
                             ZTTypeCodeDecimal, ZTTypeCodeDate, ZTTypeCodeString, ZTTypeCodeGuid};
    // Codes are case-sensitive: "c" and "C", like "i" and "I", are separate entries.
    for (const char* code : builtIn) EXPECT_TRUE(ZTXmlTypeConversion::hasConverter(code)) << code;
    EXPECT_FALSE(ZTXmlTypeConversion::hasConverter("unregistered"));
    EXPECT_FALSE(ZTXmlTypeConversion::getConverter("unregistered"));

    const char* code = "test-code";
    auto fixed = std::make_shared<FixedConverter>();
    ZTXmlTypeConversion::addConverter(code, fixed);
    EXPECT_EQ(ZTXmlTypeConversion::getConverter(code), fixed);
    auto other = std::make_shared<FixedConverter>();
    // Adding under a code already in use replaces the earlier converter. Both objects are of the
    // same class, so only the pointer comparison shows which one is registered.
    ZTXmlTypeConversion::addConverter(code, other);
    EXPECT_EQ(ZTXmlTypeConversion::getConverter(code), other);

    // Replacing a built-in one is seen everywhere; the original is put back for the other tests.
    auto original = ZTXmlTypeConversion::getConverter("i");
    ZTXmlTypeConversion::addConverter("i", fixed);
    EXPECT_EQ(ZTXmlTypeConversion::getConverter("i"), fixed);
    // Without this, later tests in the same process would get 42 for every text read under "i".
    // The check before it is non-fatal, so this line runs even if that check fails.
    ZTXmlTypeConversion::addConverter("i", original);
}

}  // namespace
