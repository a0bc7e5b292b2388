/*
 * Checks how preferences are found, registered and saved, and covers the small text helpers of
 * ZTUtility. The fixture points the process-wide main bundle and defaults storage at a test bundle
 * and an empty temporary directory, and restores both afterwards. Values come from two layers:
 * defaults declared in the settings bundle, which stay in memory, and written values, which go to
 * a file and take precedence.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Zentile/Utility/ZTUserDefaults.h"
#include "Zentile/Utility/ZTUtility.h"
#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"
#include "support/LogCapture.h"

using namespace zentile;

namespace fs = std::filesystem;

namespace {

// The fixture application bundle (Info.plist, Settings.bundle with a child pane) and a private defaults store.
class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id keeps parallel test runs apart, and the counter keeps apart the tests
        // within one process, so no test sees another's saved values.
        storage = fs::temp_directory_path() / ("zentile-defaults-" + std::to_string(getpid()) + "-" +
                                                std::to_string(++counter));
        fs::create_directories(storage);
        base::UserDefaults::setStorageDirectory(storage.string());
        base::Bundle::setMainBundlePath(std::string(ZT_TEST_FIXTURES) + "/AppBundle");
    }
    void TearDown() override {
        // Both settings are process-wide, so they are reset before the directory goes away.
        // Otherwise later tests would go on using a deleted path.
        base::Bundle::setMainBundlePath("");
        base::UserDefaults::setStorageDirectory("");
        fs::remove_all(storage);
    }
    static std::shared_ptr<base::UserDefaults> defaults() { return base::UserDefaults::standardUserDefaults(); }

    fs::path storage;
};

TEST_F(DefaultsTest, SettingsBundleRegistersRootDefaultsOnlyAndSavesNothing) {
    ZTUtility::registerDefaultsFromSettingsBundle();
    EXPECT_EQ(defaults()->objectForKey("show_thumbnails"), base::Value(true));
    EXPECT_EQ(defaults()->stringForKey("version_preference"), "1.0 (7)");
    EXPECT_EQ(defaults()->stringForKey("shared_preference"), "from root");
    EXPECT_TRUE(defaults()->objectForKey("nusa_username_preference").isNull()) << "no DefaultValue: skipped";
    EXPECT_TRUE(defaults()->objectForKey("logging_preference").isNull()) << "child panes are not read here";
    // Registered values can be read but are not part of the saved domain, so registering must
    // leave that empty.
    EXPECT_TRUE(defaults()->persistentDomain().empty());
}

TEST_F(DefaultsTest, WithoutASettingsBundleAnErrorIsLoggedAndNothingRegistered) {
    const LogCapture capture(ZTLog::logLevel());
    // Makes the settings bundle itself the main bundle. The search for a Settings.bundle inside it
    // then finds nothing.
    base::Bundle::setMainBundlePath(std::string(ZT_TEST_FIXTURES) + "/AppBundle/Settings.bundle");
    ZTUtility::registerDefaultsFromSettingsBundle();
    EXPECT_TRUE(defaults()->dictionaryRepresentation().empty());
    auto lines = ZTTraceLogger::sharedInstance()->getMessages();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Could not find Settings.bundle"), std::string::npos);
}

TEST_F(DefaultsTest, ReadsOfUnsetKeysGiveTheBundlesDefaultsChildPanesIncluded) {
    // Nothing is registered yet. The reads below make no explicit registration call, so the first
    // read of an unset key has to bring in the declared defaults by itself.
    EXPECT_TRUE(defaults()->dictionaryRepresentation().empty());
    EXPECT_TRUE(ZTUserDefaults::boolForKey("logging_preference"));  // declared only in the child pane
    EXPECT_EQ(ZTUserDefaults::integerForKey("idle_timeout_preference"), 600);
    EXPECT_FLOAT_EQ(ZTUserDefaults::floatForKey("brightness_preference"), 0.75f);
    EXPECT_EQ(ZTUserDefaults::stringForKey("version_preference"), "1.0 (7)");
    // The parent is registered after its child pane, so its value wins.
    EXPECT_EQ(ZTUserDefaults::stringForKey("shared_preference"), "from root");
    // A key no one declares reads as nothing.
    EXPECT_EQ(ZTUserDefaults::stringForKey("never_declared"), std::nullopt);
    // The typed getters cannot express "not set": an undeclared key looks the same as a stored
    // false or 0. The string getter alone shows the difference.
    EXPECT_FALSE(ZTUserDefaults::boolForKey("never_declared"));
    EXPECT_EQ(ZTUserDefaults::integerForKey("never_declared"), 0);
}

TEST_F(DefaultsTest, WritesAreSavedAtOnceAndWinOverDefaults) {
    ZTUserDefaults::writeBoolForKey("logging_preference", false);
    ZTUserDefaults::writeIntegerForKey("idle_timeout_preference", 30);
    ZTUserDefaults::writeFloatForKey("brightness_preference", 0.5f);
    ZTUserDefaults::writeStringForKey("nusa_username_preference", "dr.who");
    EXPECT_FALSE(ZTUserDefaults::boolForKey("logging_preference"));
    EXPECT_EQ(ZTUserDefaults::integerForKey("idle_timeout_preference"), 30);
    EXPECT_FLOAT_EQ(ZTUserDefaults::floatForKey("brightness_preference"), 0.5f);
    EXPECT_EQ(ZTUserDefaults::stringForKey("nusa_username_preference"), "dr.who");

    // What another instance reads from the same file.
    auto reread = base::UserDefaults::createWithFile(defaults()->filePath());
    EXPECT_EQ(reread->objectForKey("logging_preference"), base::Value(false));
    EXPECT_EQ(reread->integerForKey("idle_timeout_preference"), 30);
    EXPECT_EQ(reread->stringForKey("nusa_username_preference"), "dr.who");
    EXPECT_TRUE(reread->objectForKey("show_thumbnails").isNull()) << "registered defaults are not stored";
}

TEST_F(DefaultsTest, UrlSchemesInDeclarationOrder) {
    EXPECT_EQ(ZTUtility::urlSchemes(), (std::vector<std::string>{"orvix", "orvixs", "fixture"}));
    // The temporary directory holds no property list, and the result is then an empty list, not an
    // error.
    base::Bundle::setMainBundlePath(storage.string());  // no information property list
    EXPECT_TRUE(ZTUtility::urlSchemes().empty());
}

TEST(ZTUtilityText, RegexBase64AndGeometryTexts) {
    struct RegexCase {
        const char* pattern;
        std::optional<std::string> text;
        bool matches;
    };
    const RegexCase regexCases[] = {
        {"app/.*/.*/.*", "HTTP://HOST/ZENTILE/APP/1/2/3", true},
        {"app/.*/.*/.*", "http://host/zentile/app/1/2", false},
        {"app/.*/.*/.*", std::nullopt, false},
        {"(unclosed", "anything (unclosed", false},
    };
    for (const auto& c : regexCases) {
        EXPECT_EQ(ZTUtility::matchesRegex(c.pattern, c.text).has_value(), c.matches) << c.pattern;
    }
    auto match = ZTUtility::matchesRegex("/app/([0-9]+)", "x/APP/42/y");
    ASSERT_TRUE(match);
    // The match refers to positions in the searched text, so the same string has to be passed
    // again to read group 1.
    EXPECT_EQ(match->substring("x/APP/42/y", 1), "42");

    EXPECT_EQ(ZTUtility::base64Encode(""), "");
    // The input's bytes are encoded as they stand, here UTF-8. The hex escape ends at "s" because
    // that is not a hex digit.
    EXPECT_EQ(ZTUtility::base64Encode("user:p\xC3\xA4ss"), "dXNlcjpww6Rzcw==");

    // Numbers are written with six decimals, whole ones included.
    EXPECT_EQ(ZTUtility::stringFromPoint({1, 2}), "x: 1.000000 y: 2.000000");
    EXPECT_EQ(ZTUtility::stringFromSize({3.5, 4}), "width: 3.500000 height: 4.000000");
    EXPECT_EQ(ZTUtility::stringFromRect({1, 2, 3, 4}), "x: 1.000000 y: 2.000000 w: 3.000000 h: 4.000000");
}

}  // namespace
