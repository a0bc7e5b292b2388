/*
 * Text formats are checked here by known answers, round trips and malformed input: regular
 * expression search and replacement, Base64, and UUIDs. Bad input is expected to come back as an
 * empty result, with an Error filled in where the caller passes one. HexDecoder shows how a Regex
 * subclass computes its own replacements.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/base/Base64.h"
#include "platform/base/Regex.h"
#include "platform/base/UUID.h"

namespace {

using base::Range;

TEST(Regex, SearchesAnywhereIgnoringCase) {
    auto m = base::matchesRegexCaseInsensitive("app/.*/.*/.*", std::string("HTTPS://HOST/APP/ZENTILE/SESSION/42"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->range(), (Range{13, 22}));
    // The pattern needs three slashes after "app", and this text has two.
    EXPECT_FALSE(base::matchesRegexCaseInsensitive("app/.*/.*/.*", std::string("app/only/two")));
    EXPECT_FALSE(base::matchesRegexCaseInsensitive("app/.*", std::nullopt));
    EXPECT_FALSE(base::matchesRegexCaseInsensitive("(unclosed", std::string("(unclosed")));
    EXPECT_FALSE(base::matchesRegexCaseInsensitive("(unclosed", std::nullopt));

    auto group = base::matchesRegexCaseInsensitive("/app/.*/.*/(.*)?", std::string("https://h/app/imageviewer/1234/5678"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->substring("https://h/app/imageviewer/1234/5678", 1), "5678");
}

TEST(Regex, SearchesLongOutsideTextWithoutRunningOutOfStack) {
    // A matcher that recursed for each character would exhaust the stack on two million of them.
    std::string huge = "/APP/" + std::string(2'000'000, 'a') + "/b/c";
    auto m = base::matchesRegexCaseInsensitive("app/.*/.*/.*", huge);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->range(), (Range{1, huge.size() - 1}));
    // The explicit length carries the string past its NUL, where construction from the bare
    // literal would stop after "x".
    std::string withNul("x\0APP/1/2/3", 12);
    EXPECT_TRUE(base::matchesRegexCaseInsensitive("app/.*/.*/.*", withNul)) << "a NUL byte does not end the text";
}

TEST(Regex, ReportsCaptureGroupsIncludingOnesThatTookNoPart) {
    base::Error error;
    auto regex = base::Regex::create("_(x[0-9A-F]+|[0-9]+)?_", base::Regex::CaseInsensitive, &error);
    ASSERT_TRUE(regex) << error.localizedDescription;
    std::string text = "a_x41_b__c";
    auto all = regex->matches(text);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].numberOfRanges(), 2u);
    EXPECT_EQ(all[0].substring(text, 1), "x41");
    // The second match is the "__" at offset 7. Its optional group took no part, so that range is
    // not found, and neither is one at an index beyond the two ranges.
    EXPECT_EQ(all[1].range(), (Range{7, 2}));
    EXPECT_FALSE(all[1].rangeAtIndex(1).found());
    EXPECT_FALSE(all[1].rangeAtIndex(7).found());

    EXPECT_FALSE(base::Regex::create("a{2,1}", 0, &error));
    EXPECT_EQ(error.domain, base::RegexErrorDomain);
}

// Decodes "_xHH_" into the character, the way element names are decoded.
class HexDecoder : public base::Regex {
public:
    static std::shared_ptr<HexDecoder> create() { return std::shared_ptr<HexDecoder>(new HexDecoder); }
    std::string replacementStringForResult(const base::RegexMatch& match, std::string_view text, std::ptrdiff_t,
                                           const std::string&) const override {
        std::string group = match.substring(text, 1);
        // An empty or decimal group is no hex code, so the matched text goes back unchanged,
        // underscores included.
        if (group.empty() || (group[0] != 'x' && group[0] != 'X')) return match.substring(text);
        // The pattern guarantees at least one hex digit after the x. For "_x41_" the group is
        // "x41", and 41 in base 16 is 65, the character 'A'.
        return std::string(1, static_cast<char>(std::stoi(group.substr(1), nullptr, 16)));
    }

private:
    HexDecoder() : Regex("_(x[0-9A-F]+|[0-9]+)?_", CaseInsensitive) {}
};

TEST(Regex, ReplacesEachMatchThroughTheOverridableHook) {
    // "_x41_" becomes A, "_X43_" becomes C and "_7_" stays. The empty template has no effect
    // because the override ignores it.
    EXPECT_EQ(HexDecoder::create()->stringByReplacingMatches("_x41_B_X43__7_", ""), "ABC_7_");
    auto plain = base::Regex::create("(\\w+)@(\\w+)");
    EXPECT_EQ(plain->stringByReplacingMatches("mail ann@host now", "$2 for $1 (\\$)"), "mail host for ann ($) now");
}

TEST(Base64, MatchesTheRFC4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base::base64Encode(plain), encoded);
        auto decoded = base::base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(decoded->toString(), plain);
    }
    // The "ä" is encoded as its two UTF-8 bytes, C3 A4.
    EXPECT_EQ(base::base64Encode(std::string("user:pässword")), "dXNlcjpww6Rzc3dvcmQ=");

    std::string every;
    for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
    EXPECT_EQ(base::base64Decode(base::base64Encode(every))->toString(), every);
}

TEST(Base64, RefusesAnythingButCanonicalText) {
    // "Zh==" and "Zm9=" have the right shape but set bits that the padding leaves unused; "Zg=="
    // and "Zm8=" are the canonical spellings. The others fail on length, misplaced padding or
    // foreign characters.
    for (const char* bad : {"Zg=", "Zg", "Zm9", "Z===", "Zg==Zg==", "Zm=v", "Zm9v\n", "Zm 9", "Zh==", "Zm9=", "@@@@"}) {
        EXPECT_FALSE(base::base64Decode(bad)) << bad;
    }
}

TEST(UUID, RandomVersion4InTheCanonicalForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto uuid = base::UUID::random();
        std::string text = uuid.UUIDString();
        ASSERT_EQ(text.size(), 36u);
        // Position 14 holds the version digit. Position 19 holds the variant, whose top bits 10
        // leave only 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text, base::UUID::fromString(text)->UUIDString());
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
    auto lower = base::UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->UUIDString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // The last entry has the full 36 characters with a plus sign for a dash, so a check of length
    // and digits alone would not refuse it.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8-C36C-495A-93FC+0C247A3E6E5F"})
        EXPECT_FALSE(base::UUID::fromString(bad)) << bad;
}

}  // namespace
