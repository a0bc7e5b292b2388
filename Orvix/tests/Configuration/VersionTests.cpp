/*
 * Checks a three-part version number: lenient parsing, printing, comparison and changing its
 * parts. Parsing never fails in these cases, since a part that cannot be read becomes 0, and
 * comparison works on the printed text, so parsing and printing together decide how two versions
 * are ordered.
 */
#include <gtest/gtest.h>

#include "Orvix/Configuration/Version.h"

using namespace orvix;

namespace {

TEST(Version, ParsesLeniently) {
    struct Case {
        std::string text;
        std::int64_t major, minor, patch;
        std::string printed;
    };
    // Each part is judged alone: in "v4.1.0" only the major becomes 0, and in "1.2.3 " the
    // trailing blank costs only the patch. One sign is accepted, two are not. 9223372036854775807
    // still fits, one more makes that part 0 instead of wrapping or clamping. A fourth part is
    // ignored.
    const Case cases[] = {
        {"4.1.0", 4, 1, 0, "4.1.0"},
        {"4.1", 4, 1, 0, "4.1.0"},
        {"4", 4, 0, 0, "4.0.0"},
        {"", 0, 0, 0, "0.0.0"},
        {"4.1.0.7", 4, 1, 0, "4.1.0"},
        {"4.1.0-beta", 4, 1, 0, "4.1.0"},
        {"v4.1.0", 0, 1, 0, "0.1.0"},
        {" 4.1.0", 0, 1, 0, "0.1.0"},
        {"4..1", 4, 0, 1, "4.0.1"},
        {"+4.-1.0", 4, -1, 0, "4.-1.0"},
        {"-.1.2", 0, 1, 2, "0.1.2"},
        {"+-1.2.3", 0, 2, 3, "0.2.3"},
        {"12345678901234567890.2.3", 0, 2, 3, "0.2.3"},
        {"9223372036854775807.-9223372036854775808.0", INT64_MAX, INT64_MIN, 0,
         "9223372036854775807.-9223372036854775808.0"},
        {"9223372036854775808.1.1", 0, 1, 1, "0.1.1"},
        {"...", 0, 0, 0, "0.0.0"},
        {"1.2.3 ", 1, 2, 0, "1.2.0"},
    };
    for (const auto& c : cases) {
        auto version = Version::versionFromString(c.text);
        // Even the empty text must give an object, which the following lines dereference.
        ASSERT_TRUE(version);
        EXPECT_EQ(version->major(), c.major) << c.text;
        EXPECT_EQ(version->minor(), c.minor) << c.text;
        EXPECT_EQ(version->patch(), c.patch) << c.text;
        EXPECT_EQ(version->toString(), c.printed) << c.text;
    }
    EXPECT_EQ(Version::create()->toString(), "0.0.0");
}

// Versions compare as their printed texts; servers are judged by this rule, quirks included.
TEST(Version, ComparesAsPrintedText) {
    struct Case {
        std::string version;
        std::string other;
        bool sameOrNewer;
    };
    // The first differing character decides, so "10.0.0" is older than "9.0.0" because "1" sorts
    // before "9". Equal texts count as same or newer.
    const Case cases[] = {
        {"4.1.0", "4.1.0", true},
        {"4.1.0", "3.1.0", true},
        {"3.1.0", "4.0.0", false},
        {"4.10.0", "4.2.0", false},  // text order: "1" < "2"
        {"4.2.0", "4.10.0", true},
        {"2.10.0", "2.4.0", false},
        {"2.4.0", "2.10.0", true},
        {"10.0.0", "9.0.0", false},
        {"10.0.0", "2.3.0", false},
        {"4.1.0", "4.10.0", false},  // "." sorts before every digit
        {"4.1.10", "4.1.1", true},   // a text that is a prefix of the other sorts first
        {"4.1.1", "4.1.10", false},
        {"4.-1.0", "4.0.0", false},  // "-" sorts before digits
    };
    for (const auto& c : cases) {
        auto version = Version::versionFromString(c.version);
        auto other = Version::versionFromString(c.other);
        EXPECT_EQ(version->isSameOrNewerThan(*other), c.sameOrNewer) << c.version << " vs " << c.other;
    }

    auto built = Version::create(2, 4, 0);
    EXPECT_EQ(built->toString(), "2.4.0");
    // A version built from numbers must compare like the same version parsed from text, including
    // the quirk that 2.4.0 counts as newer than 2.10.0.
    for (const char* other : {"2.4.0", "2.10.0", "2.3.9", "3.0.0"})
        EXPECT_EQ(built->isSameOrNewerThan(*Version::versionFromString(other)),
                  Version::versionFromString("2.4.0")->isSameOrNewerThan(*Version::versionFromString(other)))
            << other;
}

TEST(Version, FieldsAreFreeToChange) {
    auto version = Version::create(1, 2, 3);
    // The setters accept a negative number, and the printed text follows the current parts.
    version->setMajor(-7);
    version->setMinor(0);
    version->setPatch(12);
    EXPECT_EQ(version->toString(), "-7.0.12");
    EXPECT_EQ(version->description(), "-7.0.12");
}

}  // namespace
