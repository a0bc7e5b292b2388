/*
 * Checks how a bundle finds resources, reads its information property list and translates strings,
 * using a small bundle written to a temporary directory for each test. SetUp writes property lists
 * and a German strings table, then makes that directory the main bundle and English the preferred
 * language. Tests switch the language to reach the localised directories. The main bundle path and
 * the preferred language are static state of the class, so TearDown sets both back to empty
 * values.
 */
#include <gtest/gtest.h>

#include "support/TemporaryDirectory.h"
#include "platform/base/Bundle.h"
#include "platform/base/PropertyList.h"

namespace {

using base::Bundle;
using base::Value;

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::PropertyList::writeFile(
            Value(base::Dictionary{
                {"CFBundleIdentifier", "com.example.orvix"},
                {"CFBundleURLTypes", base::Array{base::Dictionary{{"CFBundleURLSchemes", base::Array{"orvix", "orvixs"}}}}},
            }),
            dir.file("Info.plist"), base::PropertyListFormat::XML);
        base::PropertyList::writeFile(
            Value(base::Dictionary{{"PreferenceSpecifiers",
                                    base::Array{base::Dictionary{{"Key", "show_thumbnails"}, {"DefaultValue", true}}}}}),
            dir.file("Settings.bundle/Root.plist"), base::PropertyListFormat::XML);
        dir.write("configuration.plist", "<plist/>");
        // The table mixes both comment styles with its entries. The last entry holds escaped
        // quotes and, on disk, a backslash followed by n rather than a line break, so the reader
        // has to decode the escapes.
        dir.write("de.lproj/Localizable.strings",
                  "/* Viewer */\n"
                  "\"fps: %.0f\" = \"Bilder/s: %.0f\";\n"
                  "// a line comment\n"
                  "\"Say \\\"OK\\\"\" = \"Sag \\\"OK\\\"\\n\";\n");
        // It exists in the German directory alone, so whether it is found depends only on the
        // preferred language.
        dir.write("de.lproj/Only German.txt", "x");
        Bundle::setMainBundlePath(dir.path());
        Bundle::setPreferredLanguage("en");
    }
    void TearDown() override {
        Bundle::setMainBundlePath({});
        Bundle::setPreferredLanguage({});
    }
    // Being a member, it is destroyed after TearDown, when the main bundle path has already been
    // cleared.
    testsupport::TemporaryDirectory dir;
};

TEST_F(BundleTest, FindsResourcesAndTheSettingsBundle) {
    auto main = Bundle::mainBundle();
    EXPECT_EQ(main->bundlePath(), dir.path());
    EXPECT_EQ(main->pathForResource("configuration", "plist"), dir.file("configuration.plist"));
    EXPECT_EQ(main->pathForResource("Settings", "bundle"), dir.file("Settings.bundle"));
    EXPECT_FALSE(main->pathForResource("missing", "plist"));
    EXPECT_EQ(main->pathForResource("Root", "plist", "Settings.bundle"), dir.file("Settings.bundle/Root.plist"));
    EXPECT_FALSE(main->pathForResource("Only German", "txt"));
    // The bundle object was fetched before this switch and still finds the German file, so the
    // language counts at each lookup, not when the bundle is made.
    Bundle::setPreferredLanguage("de");
    EXPECT_EQ(main->pathForResource("Only German", "txt"), dir.file("de.lproj/Only German.txt"));

    // A bundle opened by path looks from its own root: Root.plist needs no directory argument
    // here, while the main bundle needed "Settings.bundle".
    auto settings = Bundle::bundleWithPath(*main->pathForResource("Settings", "bundle"));
    ASSERT_TRUE(settings);
    auto root = base::PropertyList::readFile(*settings->pathForResource("Root", "plist"));
    ASSERT_TRUE(root);
    EXPECT_EQ((*root->dictionary())["PreferenceSpecifiers"].array()->size(), 1u);
    EXPECT_FALSE(Bundle::bundleWithPath(dir.file("configuration.plist")));
}

TEST_F(BundleTest, ReadsTheInformationPropertyList) {
    auto main = Bundle::mainBundle();
    EXPECT_EQ(main->bundleIdentifier(), "com.example.orvix");
    auto types = main->objectForInfoDictionaryKey("CFBundleURLTypes");
    ASSERT_TRUE(types.array());
    EXPECT_EQ((*types.array())[0].dictionary()->find("CFBundleURLSchemes")->array()->size(), 2u);
    // The directory has no Info.plist, yet it still opens as a bundle, and its dictionary is
    // empty.
    EXPECT_TRUE(Bundle::bundleWithPath(dir.file("de.lproj"))->infoDictionary().empty());
}

// A lookup takes the table's value, then the given fallback, then the key itself. An empty
// fallback counts as none, so the unknown table in the last check gives back the key.
TEST_F(BundleTest, LocalisesWithTheKeyAsFallback) {
    auto main = Bundle::mainBundle();
    EXPECT_EQ(main->localizedString("fps: %.0f"), "fps: %.0f") << "no English table: the key itself";
    Bundle::setPreferredLanguage("de");
    EXPECT_EQ(main->localizedString("fps: %.0f"), "Bilder/s: %.0f");
    EXPECT_EQ(main->localizedString("Say \"OK\""), "Sag \"OK\"\n");
    EXPECT_EQ(main->localizedString("Untranslated"), "Untranslated");
    EXPECT_EQ(main->localizedString("Untranslated", "Fallback"), "Fallback");
    EXPECT_EQ(main->localizedString("fps: %.0f", {}, "OtherTable"), "fps: %.0f");
}

// The file ends inside the quoted value. A reader that kept what it had got so far would return
// "value" and fail here.
TEST_F(BundleTest, ADamagedStringsTableTranslatesNothing) {
    dir.write("fr.lproj/Localizable.strings", "\"unterminated\" = \"value");
    Bundle::setPreferredLanguage("fr");
    EXPECT_EQ(Bundle::mainBundle()->localizedString("unterminated"), "unterminated");
}

}  // namespace
