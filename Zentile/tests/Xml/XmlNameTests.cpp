/*
 * Checks the encoding that turns any text into a valid XML name, and its decoding. A character
 * that a name may not hold at its place becomes its UTF-16 code in hexadecimal between "_x" and
 * "_", and an underscore is doubled so that it cannot be taken for the start of such a code. One
 * table tests both directions, another tests decoding of forms the encoder does not write, and
 * random texts must come back unchanged. Validity checks and the refusal of empty names close the
 * file.
 */
#include <gtest/gtest.h>

#include <random>

#include "Zentile/Xml/ZTXmlElement.h"

using namespace zentile;

namespace {

TEST(XmlName, EncodingTable) {
    // Each row is read three ways: the text must encode to the second column, that must decode
    // back to the text, and it must be a valid name. In "1abc" the digit is encoded because it
    // stands first, while in "a1-." it stays.
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"Name", "Name"},
        {"1abc", "_x31_abc"},
        {"a b", "a_x20_b"},
        {"a_b", "a__b"},
        {"_", "__"},
        {"ns:local", "ns:local"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // accented letters stay
        {"a1-.", "a1-."},
        {"-x", "_x2D_x"},
        {"a/b", "a_x2F_b"},
        {"\xF0\x9F\x98\x80", "_xD83D__xDE00_"},  // each surrogate unit on its own
        {"x\xC2\xB7", "x\xC2\xB7"},             // U+00B7 is a name character, not a start character
        {"\xC2\xB7", "_xB7_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZTXmlElement::encodeZTXmlElementName(c.text), c.encoded) << c.text;
        EXPECT_EQ(ZTXmlElement::decodeZTXmlElementName(c.encoded), c.text) << c.encoded;
        EXPECT_TRUE(ZTXmlElement::isValidXmlName(c.encoded)) << c.encoded;
    }
}

TEST(XmlName, DecodingTable) {
    struct Case {
        const char* name;
        // A std::string, because one expected result is a single NUL character, which a plain C
        // string could not hold.
        std::string decoded;
    } cases[] = {
        {"_65_", "A"},                      // the decimal form
        {"_x41_", "A"},
        {"_x6a_", "j"},                     // hexadecimal digits of either case
        {"a_b", "a_b"},                     // a lone underscore stays
        {"_", "_"},
        {"___", "__"},                      // "__" then a lone "_"
        {"_x_", "_x_"},                     // no digits: no match
        {"_xZZ_", "_xZZ_"},
        {"_X41_", std::string(1, '\0')},    // upper-case X reads the decimal way: no leading digit gives 0
        {"_x1F600_", "\xEF\x98\x80"},       // only the low 16 bits count
        {"_xFFFFFFFFFF_", "\xEF\xBF\xBF"},  // too large reads as 4294967295
        {"plain", "plain"},
    };
    // Decoding need not undo to the same name: "_65_" and "_x41_" both give "A". For "_x1F600_"
    // the low 16 bits are F600, which makes the three bytes EF 98 80.
    for (const auto& c : cases) EXPECT_EQ(ZTXmlElement::decodeZTXmlElementName(c.name), c.decoded) << c.name;
}

TEST(XmlName, RandomTextsRoundTrip) {
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 random(1234);
    // Chosen to mix plain name characters, characters valid only after the first place, the
    // underscore and x that the encoding itself uses, and one character beyond 16 bits.
    const char32_t pool[] = {U'a', U'Z', U'0', U'9', U'_', U'-', U'.', U':', U' ', U'/', U'#', U'x', U'\u00E9',
                             U'\u00B7', U'\u0300', U'\u2040', U'\u3000', U'\uFFFD', U'\U0001F600', U'\t'};
    for (int round = 0; round < 2000; ++round) {
        std::u32string text;
        // Gives 1 to 8 characters and never 0, since an empty name is refused with an exception.
        const int length = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < length; ++i) text.push_back(pool[random() % std::size(pool)]);
        std::string utf8;
        for (char32_t c : text) {
            if (c < 0x80) {
                utf8.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                // Writes the UTF-8 bytes by hand: U+00E9 gives C3 from its upper bits and A9 from
                // its lower six.
                utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                // U+1F600 takes this branch and becomes F0 9F 98 80. The encoder then has to split
                // it into two surrogate units and the decoder to join them again.
                utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        const std::string encoded = ZTXmlElement::encodeZTXmlElementName(utf8);
        ASSERT_TRUE(ZTXmlElement::isValidXmlName(encoded)) << encoded;
        ASSERT_EQ(ZTXmlElement::decodeZTXmlElementName(encoded), utf8) << encoded;
        // An encoded name (without a colon, which would make it a prefixed name) works on the wire.
        if (encoded.find(':') == std::string::npos) {
            // Writes an element under the encoded name and parses it again, so the parser confirms
            // that the name is valid as well.
            auto back = ZTXmlElement::createWithXMLString(ZTXmlElement::elementWithName(encoded)->XMLString());
            ASSERT_TRUE(back) << encoded;
            ASSERT_EQ(back->name(), encoded);
        }
    }
}

TEST(XmlName, ValidityAndEmptyNames) {
    EXPECT_TRUE(ZTXmlElement::isValidXmlName("_a.b-c"));
    EXPECT_FALSE(ZTXmlElement::isValidXmlName("1a"));
    EXPECT_FALSE(ZTXmlElement::isValidXmlName("a b"));
    EXPECT_TRUE(ZTXmlElement::isXmlNameStartChar(u':'));
    EXPECT_FALSE(ZTXmlElement::isXmlNameStartChar(u'-'));
    EXPECT_TRUE(ZTXmlElement::isXmlNameChar(u'-'));
    // A surrogate is half of a character and not a name character on its own, which is why the
    // encoder writes each half as a code.
    EXPECT_FALSE(ZTXmlElement::isXmlNameChar(0xD800));
    // A digit may not start a name, so "7", code 37 in hexadecimal, is encoded there; at any later
    // place it stays as it is.
    EXPECT_EQ(ZTXmlElement::makeValidXmlNameStartChar(u'7'), "_x37_");
    EXPECT_EQ(ZTXmlElement::makeValidXmlNameChar(u'7'), "7");
    // The plus sign turns each lambda into a plain function pointer, which gives both the one type
    // that the list needs.
    for (auto call : {+[] { ZTXmlElement::encodeZTXmlElementName(""); }, +[] { ZTXmlElement::isValidXmlName(""); }}) {
        try {
            call();
            // Reached when the call returns normally; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const base::Exception& e) {
            EXPECT_EQ(e.name(), "ArgumentNullException");
            EXPECT_EQ(e.reason(), "Name cannot be null or empty.");
        }
    }
}

}  // namespace
