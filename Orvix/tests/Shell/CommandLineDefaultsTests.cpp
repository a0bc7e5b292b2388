#include <gtest/gtest.h>

#include "Orvix/Shell/CommandLineDefaults.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

using orvixtest::ScopedAppBundle;

TEST(CommandLineDefaults, ParsesSettingsAndRefusesAnythingElse) {
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        std::vector<std::pair<std::string, std::string>> settings;
    };
    const Case cases[] = {
        {{}, true, {}},
        {{"--set", "a=1", "--set", "b=x=y", "--set", "c="}, true, {{"a", "1"}, {"b", "x=y"}, {"c", ""}}},
        {{"--set"}, false, {}},
        {{"--set", "novalue"}, false, {}},
        {{"--set", "=value"}, false, {}},
        {{"--sett", "a=1"}, false, {}},
        {{"a=1"}, false, {}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto options = CommandLineDefaults::parse(c.arguments, error);
        EXPECT_EQ(options.has_value(), c.ok) << testing::PrintToString(c.arguments);
        if (options) {
            EXPECT_EQ(options->settings, c.settings);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    std::string error;
    EXPECT_TRUE(CommandLineDefaults::parse({"--help"}, error)->help);
    EXPECT_TRUE(CommandLineDefaults::parse({"--set", "a=b", "--tablet"}, error)->tablet);
    EXPECT_FALSE(CommandLineDefaults::parse({"--set", "a=b"}, error)->tablet);
    EXPECT_TRUE(CommandLineDefaults::parse({"--phone"}, error)->phone);
    EXPECT_FALSE(CommandLineDefaults::parse({"--phone", "--tablet"}, error));
    EXPECT_FALSE(error.empty());
}

// The window's idiom: what the options ask for, else the desktop's room for a tablet's 1024 x 768 window.
TEST(CommandLineDefaults, TheWindowIsATabletsWhereTheDesktopHasRoomUnlessAnOptionSays) {
    using Room = std::optional<std::pair<double, double>>;
    CommandLineDefaults::Options none, tablet, phone;
    tablet.tablet = true;
    phone.phone = true;
    const struct {
        const char* name;
        const CommandLineDefaults::Options& options;
        Room room;
        bool opensAsTablet;
    } cases[] = {
        {"headless", none, std::nullopt, false},
        {"a full HD desktop", none, std::make_pair(1920.0, 1050.0), true},
        {"exactly a tablet's room", none, std::make_pair(1024.0, 768.0), true},
        {"a laptop's 1366 x 768 less its panel", none, std::make_pair(1366.0, 740.0), false},
        {"too narrow", none, std::make_pair(1000.0, 900.0), false},
        {"--tablet headless", tablet, std::nullopt, true},
        {"--phone on a large desktop", phone, std::make_pair(1920.0, 1050.0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineDefaults::opensAsTablet(c.options, c.room), c.opensAsTablet) << c.name;
}

TEST(CommandLineDefaults, ALaunchURLStandsAnywhereAmongTheOptionsAndIsNeverRepeatedInAnError) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> launchURL;  // nullopt with ok false: refused
        bool ok;
    };
    const Case cases[] = {
        {{"orvix://h:8080/studylist?username=u&password=p"}, "orvix://h:8080/studylist?username=u&password=p", true},
        {{"ORVIXS://h/", "--set", "a=1"}, "ORVIXS://h/", true},
        {{"--set", "a=1", "orvix://h/?password=secret"}, "orvix://h/?password=secret", true},
        {{"--phone", "orvix://h/studylist"}, "orvix://h/studylist", true},
        {{"--tablet", "orvixs://h/", "--set", "a=1"}, "orvixs://h/", true},
        {{"orvix://a/", "orvix://b/?password=secret"}, std::nullopt, false},
        {{"--phone", "orvix://a/?password=secret", "--set", "a=1", "orvixs://b/"}, std::nullopt, false},
        {{"--phone", "https://h/?password=secret"}, std::nullopt, false},
        {{"https://h/?password=secret"}, std::nullopt, false},
        {{"--set", "a=1"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        std::string error;
        auto options = CommandLineDefaults::parse(c.arguments, error);
        ASSERT_EQ(options.has_value(), c.ok) << testing::PrintToString(c.arguments);
        if (options) {
            EXPECT_EQ(options->launchURL, c.launchURL);
        } else {
            EXPECT_EQ(error.find("secret"), std::string::npos) << error;
        }
    }
}

TEST(CommandLineDefaults, ValuesTakeTheKindOfTheKeysSetting) {
    ScopedAppBundle bundle;
    auto defaults = base::UserDefaults::standardUserDefaults();
    defaults->registerDefaults({{"flag", false}, {"count", 3}, {"ratio", 0.5}, {"name", "x"}});
    struct Case {
        std::string key;
        std::string text;
        std::optional<base::Value> value;
    };
    const Case cases[] = {
        {"flag", "YES", base::Value(true)},     {"flag", "no", base::Value(false)},  {"flag", "True", base::Value(true)},
        {"flag", "0", base::Value(false)},      {"flag", "maybe", std::nullopt},     {"count", "42", base::Value(42)},
        {"count", "-7", base::Value(-7)},       {"count", "4x", std::nullopt},       {"ratio", "2.25", base::Value(2.25)},
        {"ratio", "", std::nullopt},            {"name", "Dr. Who", base::Value("Dr. Who")},
        {"unknown", "YES", base::Value("YES")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineDefaults::typedValue(*defaults, c.key, c.text), c.value) << c.key << "=" << c.text;

    std::string error;
    CommandLineDefaults::Options good{{{"flag", "YES"}, {"name", "y"}}, false};
    ASSERT_TRUE(CommandLineDefaults::apply(good, *defaults, error));
    EXPECT_TRUE(defaults->boolForKey("flag"));
    EXPECT_EQ(defaults->stringForKey("name"), std::optional<std::string>("y"));
    EXPECT_TRUE(defaults->persistentDomain().contains("flag"));

    // One unreadable setting writes none of them.
    CommandLineDefaults::Options bad{{{"name", "z"}, {"count", "many"}}, false};
    EXPECT_FALSE(CommandLineDefaults::apply(bad, *defaults, error));
    EXPECT_NE(error.find("count"), std::string::npos);
    EXPECT_EQ(error.find("many"), std::string::npos);
    EXPECT_EQ(defaults->stringForKey("name"), std::optional<std::string>("y"));
}

}  // namespace
