/*
 * Checks the percent-encoding functions byte by byte: which bytes a URL query may hold as they
 * are, which of those a query component gives up, and which escaped texts the decoder accepts.
 * Both set tests run the 256 byte values through a predicate and compare the survivors with a
 * literal, so a byte added to a set or dropped from it fails. The decoder test is a table in which
 * nullopt means that the whole text is refused.
 */
#include <gtest/gtest.h>

#include "platform/net/PercentEncoding.h"

namespace {

TEST(PercentEncoding, QueryAllowedSetAndEncoding) {
    std::string allowed;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end. Counting upwards also means the expected literal must be in byte order.
    for (int c = 0; c < 256; ++c)
        if (net::isURLQueryAllowed(static_cast<unsigned char>(c))) allowed.push_back(static_cast<char>(c));
    EXPECT_EQ(allowed,
              "!$&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~");
    EXPECT_EQ(net::addingPercentEncoding("a b%\"#<>[]\\^`{|}\xC3\xA9", net::isURLQueryAllowed),
              "a%20b%25%22%23%3C%3E%5B%5D%5C%5E%60%7B%7C%7D%C3%A9");
    // The length is given because a string built from the bare literal would end at the leading
    // NUL and be empty.
    EXPECT_EQ(net::addingPercentEncoding(std::string("\0x", 2), net::isURLQueryAllowed), "%00x");
}

TEST(PercentEncoding, EachQueryComponentRuleKeepsItsSetAndEscapesTheDelimiters) {
    struct Case {
        net::QueryComponentRule rule;
        std::string kept;
    };
    const Case cases[] = {
        {net::QueryComponentRule::QueryAllowedWithoutDelimiters,
         "!$'()*,-./0123456789:;?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"},
        {net::QueryComponentRule::UnreservedWithSlashAndQuestionMark,
         "-./0123456789?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~"},
    };
    for (const auto& c : cases) {
        std::string kept;
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            if (!net::isQueryComponentAllowed(byte, c.rule)) continue;
            kept.push_back(static_cast<char>(b));
            // A rule never keeps a byte that a query may not hold unencoded.
            EXPECT_TRUE(net::isURLQueryAllowed(byte)) << b;
        }
        EXPECT_EQ(kept, c.kept);
        // One expected text serves both rules, since the input holds none of the bytes on which
        // they differ, such as ! or @.
        EXPECT_EQ(net::percentEncodedQueryComponent("a&b=c+d#e f%\xC3\xA9/?", c.rule),
                  "a%26b%3Dc%2Bd%23e%20f%25%C3%A9/?");
    }
}

TEST(PercentEncoding, DecodingRefusesMalformedEscapesAndBrokenText) {
    struct Case {
        std::string text;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"a%20b", "a b"},
        {"%2f%2F", "//"},
        {"plus+stays", "plus+stays"},
        {"%C3%A9", "\xC3\xA9"},
        {"", ""},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"x%zz", std::nullopt},
        {"%E9", std::nullopt},           // a lone Latin-1 byte is not UTF-8
        {"%C0%AF", std::nullopt},        // overlong "/"
        {"%ED%A0%80", std::nullopt},     // a surrogate
        {"%F4%90%80%80", std::nullopt},  // beyond U+10FFFF
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(net::removingPercentEncoding(c.text), c.decoded) << c.text;
}

}  // namespace
