#include <gtest/gtest.h>

#include <unordered_set>

#include "Utility/ZTGuid.h"
#include "base/Exception.h"

namespace {

TEST(ZTGuid, GuidWithIntIsLittleEndianInTheFirstFourBytes) {
    struct Case {
        std::uintptr_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "00000000-0000-0000-0000-000000000000"},
        {1, "01000000-0000-0000-0000-000000000000"},
        {258, "02010000-0000-0000-0000-000000000000"},
        {0xDEADBEEF, "efbeadde-0000-0000-0000-000000000000"},
        {static_cast<std::uintptr_t>(4294967297ull), "01000000-0000-0000-0000-000000000000"},  // only the low 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ZTGuid::guidWithInt(c.value).stringValue(), c.text);
    }
    EXPECT_EQ(ZTGuid::guidWithInt(static_cast<std::uintptr_t>(4294967297ull)), ZTGuid::guidWithInt(1));
}

TEST(ZTGuid, ParsingAcceptsOnlyTheBareDashedForm) {
    struct Case {
        std::optional<std::string> text;
        bool ok;
    };
    const Case cases[] = {
        {"0123abcd-ef01-2345-6789-abcdef012345", true},
        {"0123ABCD-EF01-2345-6789-ABCDEF012345", true},
        {"0123AbCd-eF01-2345-6789-aBcDeF012345", true},
        {std::nullopt, false},
        {"", false},
        {"{0123abcd-ef01-2345-6789-abcdef012345}", false},
        {" 0123abcd-ef01-2345-6789-abcdef012345", false},
        {"0123abcd-ef01-2345-6789-abcdef012345 ", false},
        {"0123abcdef0123456789abcdef012345", false},
        {"0123abcd-ef01-2345-6789-abcdef01234g", false},
        {"0123abc-def01-2345-6789-abcdef012345", false},
        {"0123abcd-ef01-2345-6789-abcdef0123456", false},
        {"0123abcd_ef01_2345_6789_abcdef012345", false},
    };
    const ZTGuid sentinel = ZTGuid::guidWithInt(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(nil)"));
        ZTGuid out = sentinel;
        EXPECT_EQ(ZTGuid::tryParseGuid(c.text, out), c.ok);
        if (c.ok) {
            std::string lower = *c.text;
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(out.stringValue(), lower);
            EXPECT_EQ(out, ZTGuid::guidWithString(lower));
        } else {
            EXPECT_EQ(out, sentinel) << "a failed parse must leave the out value alone";
        }
    }
}

TEST(ZTGuid, GuidWithStringRaisesWithTheText) {
    try {
        ZTGuid::guidWithString("{not-a-guid}");
        FAIL() << "no exception";
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.name(), "InvalidArgumentException");
        EXPECT_EQ(e.reason(), "Unable to parse guid as input string has unexpected format: {not-a-guid}");
    }
}

TEST(ZTGuid, EveryFormOfTheZeroGuidIsEmpty) {
    ZTGuid parsed;
    ASSERT_TRUE(ZTGuid::tryParseGuid(ZTGuid::emptyGuid().stringValue(), parsed));
    const ZTGuid forms[] = {ZTGuid::emptyGuid(), ZTGuid::guidWithBytes(ZTGuid::resetBytes()), ZTGuid::guidWithInt(0),
                            parsed};
    for (const auto& g : forms) {
        EXPECT_TRUE(g.isGuidEmpty());
        EXPECT_EQ(g.stringValue(), "00000000-0000-0000-0000-000000000000");
    }
    EXPECT_EQ(&ZTGuid::emptyGuid(), &ZTGuid::emptyGuid());
    EXPECT_FALSE(ZTGuid::guidWithInt(1).isGuidEmpty());
}

TEST(ZTGuid, BytesRoundTripInOrderAndEqualityIsByBytes) {
    ZTGuidBytes bytes{};
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0x10 * i + i);
    ZTGuid g = ZTGuid::guidWithBytes(bytes);
    EXPECT_EQ(g.stringValue(), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(g.uuid(), bytes);
    EXPECT_TRUE(g.isEqual(ZTGuid::guidWithString("00112233-4455-6677-8899-AABBCCDDEEFF")));
    EXPECT_FALSE(g.isEqual(static_cast<const ZTGuid*>(nullptr)));
    EXPECT_EQ(g.hash(), ZTGuid::guidWithString(g.stringValue()).hash());
}

TEST(ZTGuid, CreatedGuidsAreVersionFourAndDistinct) {
    std::unordered_set<ZTGuid> seen;
    for (int i = 0; i < 200; ++i) {
        ZTGuid g = ZTGuid::createGuid();
        EXPECT_EQ(g.uuid()[6] >> 4, 4);
        EXPECT_EQ(g.uuid()[8] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(g).second);
    }
    EXPECT_FALSE(ZTGuid().isGuidEmpty());
}

}  // namespace
