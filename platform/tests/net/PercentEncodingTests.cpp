#include <gtest/gtest.h>

#include "net/PercentEncoding.h"

namespace {

TEST(PercentEncoding, QueryAllowedSetAndEncoding) {
    std::string allowed;
    for (int c = 0; c < 256; ++c)
        if (net::isURLQueryAllowed(static_cast<unsigned char>(c))) allowed.push_back(static_cast<char>(c));
    EXPECT_EQ(allowed,
              "!$&'()*+,-./0123456789:;=?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~");
    EXPECT_EQ(net::addingPercentEncoding("a b%\"#<>[]\\^`{|}\xC3\xA9", net::isURLQueryAllowed),
              "a%20b%25%22%23%3C%3E%5B%5D%5C%5E%60%7B%7C%7D%C3%A9");
    EXPECT_EQ(net::addingPercentEncoding(std::string("\0x", 2), net::isURLQueryAllowed), "%00x");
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
