/*
 * Checks the text helpers, Base64, array slicing, the version constants and the error factories,
 * mostly through tables of input and expected result. Two conventions run through the text tests:
 * strings are UTF-8 while search positions count 16-bit units, and an absent string or result is
 * an empty optional, distinct from an empty string.
 */
#include <gtest/gtest.h>

#include "Zentile/Utility/ArraySlice.h"
#include "Zentile/Utility/TextHelpers.h"
#include "Zentile/Utility/TextTrimming.h"
#include "Zentile/Utility/Zentile.h"
#include "Zentile/Utility/ZentileVersion.h"
#include "Zentile/Utility/ZTError.h"

using namespace zentile;

namespace {

std::optional<std::string> nil = std::nullopt;

// In the last row each emoji takes four bytes but two units, so the question marks stand at 2 and
// 5, not at 4 and 9. Searching for nothing, whether absent or empty, counts as not found.
TEST(StringHelpers, SearchCountsSixteenBitUnits) {
    struct Case {
        std::string text;
        std::optional<std::string> what;
        std::int64_t first;
        std::int64_t last;
    };
    const Case cases[] = {
        {"a=b=c", "=", 1, 3},
        {"abcabc", "bc", 1, 4},
        {"abc", "x", ZTNotFound, ZTNotFound},
        {"abc", nil, ZTNotFound, ZTNotFound},
        {"abc", "", ZTNotFound, ZTNotFound},
        {"", "a", ZTNotFound, ZTNotFound},
        {"\xC3\xA9t\xC3\xA9?q", "?", 3, 3},               // é is one unit although two bytes
        {"\xF0\x9F\x98\x80?\xF0\x9F\x98\x80?", "?", 2, 5},  // an emoji is two units
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(indexOf(c.text, c.what), c.first);
        EXPECT_EQ(lastIndexOf(c.text, c.what), c.last);
    }
    // Not found is the largest signed 64-bit value, not -1. A caller testing for a negative index
    // would miss it, and adding to it would overflow.
    EXPECT_EQ(indexOf("abc", nil), 9223372036854775807LL);
}

// Both functions split at the first match. No match gives no value, while a match at the very
// start or end gives an empty string, so callers can tell the two apart.
TEST(StringHelpers, LeftOfAndRightOf) {
    struct Case {
        std::string text;
        std::string what;
        std::optional<std::string> left;
        std::optional<std::string> right;
    };
    const Case cases[] = {
        {"key=value", "=", "key", "value"},
        {"https://h/app?x=1", "?", "https://h/app", "x=1"},
        {"https://h/app", "?", std::nullopt, std::nullopt},
        {"=v", "=", "", "v"},
        {"k=", "=", "k", ""},
        {"a::b", "::", "a", ":b"},  // one character past the start of the match
        {"\xC3\xA9=\xC3\xA9", "\xC3\xA9", "", "=\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(leftOf(c.text, c.what), c.left);
        EXPECT_EQ(rightOf(c.text, c.what), c.right);
    }
    EXPECT_EQ(leftOf("abc", nil), std::nullopt);
}

// The third row needs decoding: the no-break space is two bytes and the line separator three, so
// testing single bytes for white space would not remove them. Both functions must give the same
// result.
TEST(StringHelpers, TrimRemovesUnicodeWhiteSpaceAndLineBreaksAtBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n a\n", "a"},
        {"\xC2\xA0x\xE2\x80\xA8", "x"},  // no-break space, line separator
        {" \n\t ", ""},
        {"", ""},
        {"inner  space", "inner  space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trim(c.text), c.trimmed);
        EXPECT_EQ(trimWhitespace(c.text), c.trimmed);
    }
}

// An entry counts only if it splits into exactly two parts: "c" gives one and "d=4=5" three, so
// both are dropped. When a key repeats the later entry wins, which is why a ends as 3.
TEST(StringHelpers, KeyValueListsKeepOnlyExactPairsUntrimmed) {
    base::Dictionary d = convertToDictionaryWithKeyValueSeparator("a=1;b=2;c;d=4=5;a=3");
    EXPECT_EQ(d, (base::Dictionary{{"a", "3"}, {"b", "2"}}));

    base::Dictionary spaced = convertToDictionaryWithKeyValueSeparator("a = b");
    EXPECT_EQ(spaced, (base::Dictionary{{"a ", " b"}}));

    EXPECT_TRUE(convertToDictionaryWithKeyValueSeparator("").empty());
    EXPECT_EQ(convertToDictionaryWithKeyValueSeparator("x:1,y:2", ":", ","), (base::Dictionary{{"x", "1"}, {"y", "2"}}));
    // An empty key or an empty value still makes two parts, so both entries stay.
    EXPECT_EQ(convertToDictionaryWithKeyValueSeparator("k=;=v"), (base::Dictionary{{"k", ""}, {"", "v"}}));
}

// Three bytes become four characters; one byte left over ends in two padding signs, two bytes in
// one. The bytes FB FF BF split into the six-bit values 62, 63, 62, 63, which exercises both
// non-alphanumeric characters.
TEST(Base64, EncodesStandardAlphabetWithPaddingAndNilForEmpty) {
    struct Case {
        std::string input;
        std::optional<std::string> encoded;
    };
    const Case cases[] = {
        {"", std::nullopt}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"},
        {std::string("\xFB\xFF\xBF", 3), "+/+/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(encodeBase64WithString(c.input), c.encoded);
        EXPECT_EQ(encodeBase64WithData(base::Data(c.input)), c.encoded);
    }
    // 100 bytes encode to 136 characters, longer than the 64 and 76 character lines that PEM and
    // MIME use, so any line wrapping would show.
    std::string long_(100, 'x');
    auto encoded = encodeBase64WithString(long_);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->find('\n'), std::string::npos);
}

// White space is skipped and missing padding is tolerated, but an "=" after a single data
// character of a group fails. In "Zg==Zg==" the data characters Z, g, Z, g give 24 bits in a row,
// which are the bytes 66 06 60.
TEST(Base64, DecodingIsLenientAboutSpaceAndStrictAboutMisplacedPadding) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> decoded;  // nullopt: the decoder gives nil
    };
    const Case cases[] = {
        {"Zm9vYmFy", "foobar"},
        {"Zm9v\nYm Fy", "foobar"},
        {" Z m 9 v \t\r\f", "foo"},
        {"Zg==", "f"},
        {"Zg", "f"},
        {"Zm8=", "fo"},
        {"Z", ""},          // one data character: no complete byte
        {"", ""},
        {"Z=", std::nullopt},
        {"Z===", std::nullopt},
        {"Zm9vZ=", std::nullopt},  // the "=" is one character into the second group
        {"Zg==Zg==", std::string("f\x06\x60", 3)},  // padding inside is skipped; the bits run on
        {"Zm*v", std::nullopt},
        {"Zm9v-", std::nullopt},
        {"Zm9v\xC3\xA9", std::nullopt},  // not ASCII
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(nil)"));
        auto decoded = decodeBase64WithString(c.text);
        // Compared before the content because "Z" decodes to empty data while "Z=" gives nil.
        // Stopping here also keeps the dereference of the expected value valid.
        ASSERT_EQ(decoded.has_value(), c.decoded.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->toString(), *c.decoded);
        }
    }
}

TEST(Base64, RoundTripsEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // The lengths are 1, 38, 75 and so on up to 223. Since 37 leaves remainder 1 when divided by
    // 3, they cycle through the three padding cases.
    for (std::size_t n = 1; n <= all.size(); n += 37) {
        auto encoded = encodeBase64WithString(all.substr(0, n));
        ASSERT_TRUE(encoded);
        auto decoded = decodeBase64WithString(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->toString(), all.substr(0, n));
    }
}

// The end index is exclusive and is cut to the array's size, so 3 to 10 yields 4 and 5. A start at
// or beyond the end yields an empty result, not an error.
TEST(Slice, SelectsTheHalfOpenRangeClampedToTheArray) {
    const std::vector<int> five{1, 2, 3, 4, 5};
    struct Case {
        std::size_t start, end;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {3, 10, {4, 5}}, {4, 2, {}}, {0, 5, {1, 2, 3, 4, 5}}, {1, 3, {2, 3}}, {5, 9, {}}, {2, 2, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(slice(five, c.start, c.end), c.expected) << c.start << ".." << c.end;
    }
}

TEST(Version, ConstantsAndRecord) {
    EXPECT_EQ(ZentileVersionNumber, 1.0);
    std::string line(reinterpret_cast<const char*>(ZentileVersionString));
    // rfind limited to position 0 is a prefix test; it matches only at the very start.
    EXPECT_EQ(line.rfind("@(#)PROGRAM:Zentile  PROJECT:", 0), 0u);
    EXPECT_EQ(line.substr(line.size() - 3), "-1\n");
    auto z = Zentile::create();
    EXPECT_EQ(z->major(), 4u);
    EXPECT_EQ(z->minor(), 1u);
    EXPECT_EQ(z->build(), 0u);
    EXPECT_EQ(z->revision(), 0u);
    EXPECT_EQ(z->versionHash(), "xxxxxxxx");
    EXPECT_EQ(z->label(), "");
}

// The message is stored twice, in the description field and in the user info, and both factories
// must fill both alike.
TEST(ZTError, BothFactoriesMakeFrameworkErrors) {
    base::Error e = ZTError::errorWithString("gone", 404);
    EXPECT_EQ(e.domain, "ZTFrameworkErrorDomain");
    EXPECT_EQ(e.code, 404);
    EXPECT_EQ(e.localizedDescription, "gone");
    EXPECT_EQ(e.userInfo[base::NSLocalizedDescriptionKey], base::Value("gone"));
    EXPECT_EQ(ZTErrors::errorWithString("gone", 404), e);

    // Without a message the user info has no description key at all, rather than one with an empty
    // value. The code, here negative, is kept.
    base::Error bare = ZTErrors::errorWithString(std::nullopt, -3);
    EXPECT_EQ(bare.code, -3);
    EXPECT_TRUE(bare.localizedDescription.empty());
    EXPECT_FALSE(bare.userInfo.contains(base::NSLocalizedDescriptionKey));
}

}  // namespace
