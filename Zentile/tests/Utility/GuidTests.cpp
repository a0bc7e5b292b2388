/*
 * Checks that guids made from integers, text, raw bytes and platform UUIDs agree with one another,
 * and that parsing rejects anything but the plain dashed form. The tests go through the static
 * factories and judge a result by its lower-case text or its sixteen bytes. Identity and equality
 * are kept apart: comparing two references asks for the same object, while isEqual and operator==
 * ask for the same bytes.
 */
#include <gtest/gtest.h>

#include <set>

#include "Zentile/Utility/ZTGuid.h"
#include "platform/base/Exception.h"
#include "platform/base/Value.h"

using namespace zentile;

namespace {

// The integer fills bytes 0 to 3, lowest byte first, and the text prints bytes in storage order.
// So 258, which is 0x0102, is stored as 02 01 00 00 and reads 02010000.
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
        EXPECT_EQ(ZTGuid::guidWithInt(c.value)->stringValue(), c.text);
    }
    // 4294967297 is 2^32 + 1, so dropping the upper half leaves 1 and the two guids hold the same
    // bytes.
    EXPECT_TRUE(ZTGuid::guidWithInt(static_cast<std::uintptr_t>(4294967297ull))->isEqual(ZTGuid::guidWithInt(1).get()));
}

// The failing rows break one rule each, such as braces, an outer space, missing dashes or a wrong
// digit. The row starting 0123abc-def01 keeps the right total length and only moves a dash, so a
// length check alone would let it through.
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
    // A known non-null guid, so that a failing parse which cleared or replaced the out value would
    // show.
    const auto sentinel = ZTGuid::guidWithInt(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(nil)"));
        ZTGuid::Ref out = sentinel;
        EXPECT_EQ(ZTGuid::tryParseGuid(c.text, out), c.ok);
        if (c.ok) {
            std::string lower = *c.text;
            // Output is lower-case whatever the input's case. The cast to unsigned char is needed
            // because std::tolower is undefined for negative char values.
            for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(out->stringValue(), lower);
            EXPECT_TRUE(out->isEqual(ZTGuid::guidWithString(lower).get()));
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
    ZTGuid::Ref parsed;
    // Fatal on failure, because the loop below dereferences parsed.
    ASSERT_TRUE(ZTGuid::tryParseGuid(ZTGuid::emptyGuid()->stringValue(), parsed));
    const ZTGuid::Ref forms[] = {ZTGuid::emptyGuid(), ZTGuid::guidWithBytes(ZTGuid::resetBytes()),
                                 ZTGuid::guidWithInt(0), parsed, ZTGuid::guidWithCFUUID(base::UUID(ZTGuidBytes{}))};
    for (const auto& g : forms) {
        EXPECT_TRUE(g->isGuidEmpty());
        EXPECT_EQ(g->stringValue(), "00000000-0000-0000-0000-000000000000");
        EXPECT_TRUE(g->isEqual(ZTGuid::emptyGuid().get()));
    }
    EXPECT_EQ(ZTGuid::emptyGuid(), ZTGuid::emptyGuid()) << "one shared instance";
    EXPECT_FALSE(ZTGuid::guidWithInt(1)->isGuidEmpty());
}

TEST(ZTGuid, BytesInOrderEqualityByBytesAndCopies) {
    ZTGuidBytes bytes{};
    // Byte i becomes 0x11 * i, so byte 10 is 0xAA and byte 15 is 0xFF. Each value shows its
    // position, and a swapped pair would be visible in the text.
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0x10 * i + i);
    auto g = ZTGuid::guidWithBytes(bytes);
    EXPECT_EQ(g->stringValue(), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(g->description(), g->stringValue());
    EXPECT_EQ(g->bytes(), bytes);
    EXPECT_EQ(g->uuid().bytes(), bytes);

    auto parsed = ZTGuid::guidWithString("00112233-4455-6677-8899-AABBCCDDEEFF");
    auto copy = g->copy();
    // Three separate objects with the same bytes. Their hashes must match too, since equal keys
    // with different hashes would be lost in a hashed container.
    for (const auto& same : {parsed, copy, ZTGuid::guidWithCFUUID(g->uuid())}) {
        EXPECT_NE(same, g);
        EXPECT_TRUE(g->isEqual(same.get()));
        EXPECT_TRUE(*g == *same);
        EXPECT_EQ(g->hash(), same->hash());
    }
    EXPECT_FALSE(g->isEqual(nullptr));
    EXPECT_FALSE(g->isEqual(ZTGuid::guidWithInt(1).get()));

    // A guid travels in a Value as an object and still compares by its bytes there.
    EXPECT_EQ(base::Value(g), base::Value(copy));
    EXPECT_EQ(base::Value(g).objectAs<ZTGuid>(), g);
}

TEST(ZTGuid, CreatedGuidsAreVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto g = ZTGuid::createGuid();
        // The high half of byte 6 carries the version and the top two bits of byte 8 the variant:
        // 0x4B >> 4 is 4, and 0xBF & 0xC0 is 0x80.
        EXPECT_EQ(g->bytes()[6] >> 4, 4);
        EXPECT_EQ(g->bytes()[8] & 0xC0, 0x80);
        EXPECT_TRUE(seen.insert(g->stringValue()).second);
    }
    EXPECT_FALSE(ZTGuid::create()->isGuidEmpty());
    EXPECT_EQ(ZTGuid::create()->className(), "ZTGuid");
}

}  // namespace
