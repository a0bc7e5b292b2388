/*
 * Checks how default preference values are collected from the settings bundle and how the
 * preferences then read them. Small builders make specifier dictionaries, the fixture writes them
 * as panes, and tovSettingsBundleDefaults walks from Root through the child panes into one flat
 * dictionary. After the cases for order, unusable or circular lists and a pane without a file, the
 * result is registered with the user defaults and read back through UserPreferences. The last test
 * runs the same walk over the shipped resources.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Diagnostics/ZTTraceLogger.h"
#include "Orvix/Configuration/SettingsBundleDefaults.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"
#include "support/ScopedAppBundle.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::ScopedAppBundle;

base::Value toggle(const std::string& key, bool value) {
    return base::Dictionary{{"Type", "PSToggleSwitchSpecifier"}, {"Key", key}, {"DefaultValue", value}};
}
// With nullopt the DefaultValue key is left out entirely, which differs from an empty default:
// such a field adds no entry to the collected defaults.
base::Value text(const std::string& key, const std::optional<std::string>& value) {
    base::Dictionary specifier{{"Type", "PSTextFieldSpecifier"}, {"Key", key}};
    if (value) specifier.set("DefaultValue", *value);
    return specifier;
}
// A group has a title but no key, so it contributes nothing to the result.
base::Value group(const std::string& title) { return base::Dictionary{{"Type", "PSGroupSpecifier"}, {"Title", title}}; }
// The file is named without its extension, matching writePane, which appends .plist. With nullopt
// the specifier has no File key at all.
base::Value pane(const std::optional<std::string>& file) {
    base::Dictionary specifier{{"Type", "PSChildPaneSpecifier"}, {"Title", "More"}};
    if (file) specifier.set("File", *file);
    return specifier;
}
base::Dictionary list(base::Array specifiers) { return {{"PreferenceSpecifiers", std::move(specifiers)}}; }

class SettingsBundleTest : public ::testing::Test {
protected:
    // Writing a name again replaces the earlier pane, which the order test uses to swap Root while
    // Advanced and Deeper stay in place.
    void writePane(const std::string& name, base::Array specifiers) {
        bundle.writePropertyList("Settings.bundle/" + name + ".plist", list(std::move(specifiers)));
    }

    ScopedAppBundle bundle;
};

TEST_F(SettingsBundleTest, DefaultsComeFromRootAndItsChildPanesInOrder) {
    // The walk enters a pane where it is listed. It takes show_thumbnails as true from Root,
    // overwrites it with false in Advanced, goes on into Deeper, and then returns to Root for
    // demo_server_mode.
    writePane("Root", {group("Servers"), toggle("show_thumbnails", true), pane("Advanced"),
                       toggle("demo_server_mode", true), text("nusa_username_preference", std::nullopt)});
    writePane("Advanced", {toggle("logging_preference", true), toggle("show_thumbnails", false), pane("Deeper")});
    writePane("Deeper", {text("version_preference", "2.0"), toggle("prompt_for_server_preference", true)});

    // Five entries: the group has no key and the user name field no default, so neither appears.
    base::Dictionary expected{{"show_thumbnails", false},
                              {"logging_preference", true},
                              {"version_preference", "2.0"},
                              {"prompt_for_server_preference", true},
                              {"demo_server_mode", true}};
    EXPECT_EQ(tovSettingsBundleDefaults(), expected);

    // A later declaration of a key wins over an earlier one, also across panes.
    writePane("Root", {pane("Advanced"), toggle("show_thumbnails", true)});
    // Now the pane comes first and sets false, and Root's own toggle after it sets true. Position
    // in the walk decides, not depth.
    EXPECT_EQ(tovSettingsBundleDefaults()["show_thumbnails"], base::Value(true));
}

TEST_F(SettingsBundleTest, MissingDamagedOrLoopingListsAddNothingOfTheirOwn) {
    struct Case {
        std::string name;
        // Only stored when the table is built and run inside the loop, after the previous row's
        // bundle has been removed.
        std::function<void()> prepare;
        base::Dictionary expected;
    };
    const Case cases[] = {
        {"no settings bundle", [] {}, {}},
        {"damaged root", [this] { bundle.write("Settings.bundle/Root.plist", "<plist><dict>"); }, {}},
        {"root without specifiers",
         [this] { bundle.writePropertyList("Settings.bundle/Root.plist", base::Dictionary{{"Title", "x"}}); }, {}},
        {"pane naming a missing list",
         [this] { writePane("Root", {pane("Gone"), toggle("show_thumbnails", true)}); },
         {{"show_thumbnails", true}}},
        {"pane naming its own list",
         [this] { writePane("Root", {toggle("show_thumbnails", true), pane("Root"), toggle("logging_preference", true)}); },
         {{"show_thumbnails", true}, {"logging_preference", true}}},
        {"two panes naming each other",
         [this] {
             // Root leads to A, A to B, and B back to A. The walk must not enter A again, but must
             // still take the toggle that follows the pane in B, so logging_preference is expected
             // as false.
             writePane("Root", {pane("A")});
             writePane("A", {toggle("show_thumbnails", true), pane("B")});
             writePane("B", {pane("A"), toggle("logging_preference", false)});
         },
         {{"show_thumbnails", true}, {"logging_preference", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a Root.plist from an earlier row would remain and add its defaults to the
        // next one.
        std::filesystem::remove_all(bundle.file("Settings.bundle"));
        c.prepare();
        EXPECT_EQ(tovSettingsBundleDefaults(), c.expected);
    }
}

TEST_F(SettingsBundleTest, APaneWithoutFileIsAssertedAndSkipped) {
    // Messages have to be delivered before the logging call returns, because the test searches the
    // trace logger right after the walk.
    ZTLog::setAsynchronousDelivery(false);
    ZTLog::acquireLogging();
    ZTLog::setLogLevel(ZTLogLevelAll);
    writePane("Root", {toggle("show_thumbnails", true), pane(std::nullopt), toggle("logging_preference", true)});

    // The toggles on both sides of the faulty pane are expected, so the assertion must neither end
    // the walk nor drop what was already collected.
    EXPECT_EQ(tovSettingsBundleDefaults(),
              (base::Dictionary{{"show_thumbnails", true}, {"logging_preference", true}}));
    bool asserted = false;
    // Other messages may be in the trace as well, so one matching line anywhere is enough.
    for (const auto& line : ZTTraceLogger::sharedInstance()->getMessages())
        asserted = asserted || line.find("file != nil") != std::string::npos;
    EXPECT_TRUE(asserted);

    // The log level and the acquired logging are set through static calls and would outlast the
    // test. The checks above are EXPECTs, so these lines run even when one fails.
    ZTLog::setLogLevel(ZTLogLevelDefault);
    ZTLog::releaseLogging();
}

TEST_F(SettingsBundleTest, PreferencesReadTheUsersValueOverTheRegisteredDefaults) {
    auto defaults = base::UserDefaults::standardUserDefaults();
    // A fresh installation: nothing registered, nothing set.
    EXPECT_FALSE(UserPreferences::shouldShowThumbnails());
    EXPECT_FALSE(UserPreferences::showDemoServers());
    EXPECT_FALSE(UserPreferences::isLoggingEnabled());
    EXPECT_FALSE(UserPreferences::shouldPromptForServer());
    // The account name is absent, not empty, as long as nothing is registered or set.
    EXPECT_EQ(UserPreferences::nusaDictationAccountName(), std::nullopt);

    writePane("Root", {toggle("show_thumbnails", true), toggle("demo_server_mode", true),
                       toggle("logging_preference", true), toggle("prompt_for_server_preference", true),
                       text("nusa_username_preference", "radiologist")});
    // Collecting alone changes no preference; the getters see the values only once they are
    // registered.
    defaults->registerDefaults(tovSettingsBundleDefaults());
    EXPECT_TRUE(UserPreferences::shouldShowThumbnails());
    EXPECT_TRUE(UserPreferences::showDemoServers());
    EXPECT_TRUE(UserPreferences::isLoggingEnabled());
    EXPECT_TRUE(UserPreferences::shouldPromptForServer());
    EXPECT_EQ(UserPreferences::nusaDictationAccountName(), std::optional<std::string>("radiologist"));

    // The registered value is true, so reading false shows that a stored false counts as the
    // user's choice and not as a missing value.
    defaults->setBool(false, UserDefaultDemoServerMode);
    defaults->setObject("someone", UserDefaultNusaUsername);
    EXPECT_FALSE(UserPreferences::showDemoServers());
    EXPECT_EQ(UserPreferences::nusaDictationAccountName(), std::optional<std::string>("someone"));
}

TEST(ShippedSettingsBundle, DeclaresEveryPreferenceTheApplicationReads) {
    ScopedAppBundle bundle;
    // The walk takes no path and looks in the main bundle, so the shipped resources have to become
    // the main bundle before the call.
    base::Bundle::setMainBundlePath(ScopedAppBundle::shippedResources());
    auto defaults = tovSettingsBundleDefaults();
    for (const char* key : {UserDefaultShowThumbnails, UserDefaultDemoServerMode, UserDefaultLogging,
                            UserDefaultPromptForServer, UserDefaultVersion})
        EXPECT_TRUE(defaults.contains(key)) << key;
    // The key being present would not show its kind; a text such as "YES" would pass the loop
    // above.
    EXPECT_TRUE(defaults[UserDefaultLogging].isBool());
    // The dictation account has no default: it stays absent until the user names one.
    EXPECT_FALSE(defaults.contains(UserDefaultNusaUsername));
}

}  // namespace
