/*
 * Checks the helpers that read truth values and integers out of text, compare and change its case,
 * and trim it. Most tests are tables of input and expected result, walked by one loop, so a new
 * case is a new row. The helpers are called directly and the tests share no state. Bytes above
 * 0x7F are spelled as UTF-8 escapes, so the expectations do not hang on the encoding of the
 * source.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/base/TextValues.h"

namespace {

// White space, then one sign, then zeros are passed over, and the next character decides: Y, T or
// a digit from 1 to 9 means true. So " \t+0012" comes down to "1" and is true, "0x1" stops at the
// x and is false, and "--1" stops at its second minus.
TEST(TextValues, TruthValuesFollowTheFirstSignificantCharacter) {
    const std::pair<const char*, bool> cases[] = {
        {"YES", true}, {"yes", true}, {"True", true}, {"t", true}, {"1", true}, {"9", true}, {" \t+0012", true},
        {"-1", true}, {"NO", false}, {"false", false}, {"0", false}, {"000", false}, {"", false}, {"  ", false},
        {"+", false}, {"x", false}, {"0x1", false}, {"--1", false},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(base::textBoolValue(text), value) << "'" << text << "'";
}

// Text without leading digits gives 0, while digits that do not fit 64 bits give nullopt, so a
// caller can tell the two apart. The lowest value has a magnitude one above the highest, so both
// ends and their neighbours are tried.
TEST(TextValues, IntegersAreTheLeadingDigitsAndNeverClipped) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"7", 7}, {" 42", 42}, {"\n-5", -5}, {"+3", 3}, {"12abc", 12}, {"1.9", 1}, {"abc", 0}, {"", 0}, {"-", 0},
        {"- 4", 0}, {"00012", 12},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(base::textIntegerValue(text), value) << "'" << text << "'";
}

}  // namespace

TEST(TextValues, CaseIsFoldedForASCIILettersOnlyWhateverTheLocale) {
    // A Turkish or a Latin-1 locale folds other bytes than the C locale; protocol names must compare the same in all.
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    // "[" and "{", like "@" and "`", differ only in bit 0x20, as "A" and "a" do; folding by that
    // bit alone would make them equal.
    for (const Case& c : std::initializer_list<Case>{{"Content-Type", "content-TYPE", true},
                                                     {"", "", true},
                                                     {"true", "TRUE ", false},
                                                     {"I", "i", true},
                                                     {"\xC3\x89", "\xC3\xA9", false},  // É and é stay apart
                                                     {"a\xC9", "A\xC9", true},
                                                     {"[", "{", false},
                                                     {"@", "`", false}}) {
        EXPECT_EQ(base::equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_EQ(base::asciiLowercased("HTTP://Host.EXAMPLE/P\xC3\x89"), "http://host.example/p\xC3\x89");
    EXPECT_EQ(base::asciiUppercased("3f2a-guid/p\xC3\xA9{z}"), "3F2A-GUID/P\xC3\xA9{Z}");  // é, braces stay
}

TEST(TextValues, TextsPeopleWriteOrderByUnicodesFullCaseFolding) {
    struct Case {
        std::string_view a, b;
        int order;
    };
    // The literal for "Straße" is split before its e because a hex escape takes in every hex digit
    // that follows. "alpha" before "Beta" shows that case is folded before ordering, since plain
    // bytes put capitals first.
    for (const Case& c : std::initializer_list<Case>{{"M\xC3\x9CLLER", "m\xC3\xBCller", 0},  // MÜLLER, müller
                                                     {"Stra\xC3\x9F" "e", "STRASSE", 0},       // ß folds to ss
                                                     {"\xC3\x89", "\xC3\xA9", 0},              // É, é
                                                     {"any", "ANY", 0},
                                                     {"", "", 0},
                                                     {"alpha", "Beta", -1},
                                                     {"Zeta", "alpha", 1},
                                                     {"abc", "ABCD", -1},
                                                     {"CT", "MR", -1}}) {
        EXPECT_EQ(base::compareFoldingCase(c.a, c.b), c.order) << c.a << " / " << c.b;
        // Swapping the arguments must flip the sign exactly, so results are -1, 0 or 1 and not
        // just negative or positive.
        EXPECT_EQ(base::compareFoldingCase(c.b, c.a), -c.order) << c.b << " / " << c.a;
    }
}

TEST(TextValues, TrimmingTakesOnlyTheNamedCharactersAtBothEnds) {
    EXPECT_EQ(base::trimmed(" \t\r\n value with  inner space \f\v"), "value with  inner space");
    EXPECT_EQ(base::trimmed(" \t \n"), "");
    EXPECT_EQ(base::trimmed(""), "");
    EXPECT_EQ(base::trimmed("\xC2\xA0no-break\xC2\xA0"), "\xC2\xA0no-break\xC2\xA0");  // Unicode white space stays
    // The second argument replaces the default set: the newline is not in it, so it stays and
    // shields the space before it.
    EXPECT_EQ(base::trimmed("\t a\tb \n", " \t"), "a\tb \n");
}
