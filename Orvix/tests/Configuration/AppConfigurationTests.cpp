/*
 * Checks how settings are read from property lists: complete, empty, absent, malformed and wrongly
 * typed files, then feature lookup, the shared instance and the splitting of plug-in names. The
 * fixture tests write small files into a bundle and load them either by path, which gives a
 * configuration of its own, or through the shared instance, which reads configuration.plist of the
 * main bundle. Because that instance is read once, the order of writing the file, dropping the
 * instance and asking for it matters. The last test reads the shipped resources instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Logging/Logger.h"
#include "Orvix/Configuration/Utilities.h"
#include "platform/base/PropertyList.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;

// The loops below cover just the constants listed here, so a new feature constant has to be added
// by hand to be tested.
const char* const kAllFeatures[] = {
    AppFeatureAppStateDisplay,         AppFeatureAutoFillCredentials,          AppFeatureGroupByExam,
    AppFeatureSupportInfo,             AppFeatureContactInfo,                  AppFeatureAmbientLightTest,
    AppFeatureRestrictedURLLaunchMode, AppFeatureAccessionNumInMetadata,       AppFeatureRotaline,
    AppFeatureHelpShowsAboutByDefault, AppFeatureUseEmptyLabelForNoDescription, AppFeatureCustomDateSpanTarsel,
    AppFeatureHasOAuth,
};

// GoogleTest constructs a new fixture for each test, so every test begins with a newly made bundle
// object.
class AppConfigurationTest : public ::testing::Test {
protected:
    ScopedAppBundle bundle;
};

TEST_F(AppConfigurationTest, FileContentsAbsenceAndWrongShapeGiveTheirDefaults) {
    // Well-formed, but the root is an array: the file is found and parsed, yet there is no
    // dictionary to take settings from.
    bundle.write("not-a-dictionary.plist",
                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    // The text stops inside a key, so parsing cannot finish.
    bundle.write("damaged.plist", "<plist><dict><key>username");
    // A dictionary without keys is not the same as no dictionary: this file gives the built-in 600
    // and 180 seconds, a missing one gives 0 for both.
    bundle.writePropertyList("empty.plist", base::Dictionary{});
    // The repeated dev-a and the feature name without a constant are deliberate: the checks after
    // the loop expect the first to be merged and the second to be kept.
    bundle.writePropertyList("full.plist",
                             base::Dictionary{{"clientIdleTimeout", 30},
                                              {"backgroundConnectionKeepAliveTimeInterval", 12.5},
                                              {"ifuURLTemplate", "/ifu/{url_path_name}"},
                                              {"demoModeURL", "https://demo.example/list"},
                                              {"compatiblePluginNames", "imageviewer,dicom"},
                                              {"features", base::Array{"AppFeatureGroupByExam", "SomethingElse"}},
                                              {"servers", base::Array{"dev-a", "dev-b", "dev-a"}}});

    struct Case {
        std::string file;
        bool present;  // texts read (possibly empty) rather than absent
        double idle;
        double keepAlive;
        // Only the absent file may be reported as not found; the array and the damaged file exist,
        // so their rows expect no such message.
        bool logsNotFound;
    };
    const Case cases[] = {
        {"full.plist", true, 30.0, 12.5, false},
        {"empty.plist", true, 600.0, 180.0, false},
        {"missing.plist", false, 0.0, 0.0, true},
        {"not-a-dictionary.plist", false, 0.0, 0.0, false},
        {"damaged.plist", false, 0.0, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Set up before the load, so that what the load logs is captured, and anew for each row,
        // so that one row's message is not looked for in another's log.
        LogCapture log;
        auto configuration = AppConfiguration::appConfigurationWithContentsOfFile(bundle.file(c.file));
        EXPECT_EQ(configuration->clientIdleTimeout(), c.idle);
        EXPECT_EQ(configuration->backgroundConnectionKeepAliveTimeInterval(), c.keepAlive);
        // None of the files holds username or aboutURLTemplate. A value here therefore shows that
        // a dictionary was read and the missing key became an empty text, while nullopt shows that
        // there was no dictionary.
        EXPECT_EQ(configuration->username().has_value(), c.present);
        EXPECT_EQ(configuration->aboutURLTemplate().has_value(), c.present);
        if (c.present) {
            EXPECT_EQ(configuration->username(), std::optional<std::string>(""));
        }
        EXPECT_EQ(log.contains("ERROR configuration.plist not found"), c.logsNotFound);
    }

    auto full = AppConfiguration::appConfigurationWithContentsOfFile(bundle.file("full.plist"));
    EXPECT_EQ(full->IFUURLTemplate(), std::optional<std::string>("/ifu/{url_path_name}"));
    EXPECT_EQ(full->demoModeURL(), std::optional<std::string>("https://demo.example/list"));
    // Three entries in the file come back as two, since dev-a counts once.
    EXPECT_EQ(full->developmentServers(), (base::Array{"dev-a", "dev-b"}));
    // The description shows the listed names as they stand in the file, including the one that
    // matches no constant.
    EXPECT_EQ(full->description(), "<AppConfiguration features: {(AppFeatureGroupByExam, SomethingElse)}>");
}

TEST_F(AppConfigurationTest, FeaturesMatchExactlyAndOnlyWhenListed) {
    bundle.writePropertyList("some.plist",
                             base::Dictionary{{"features", base::Array{"AppFeatureGroupByExam", "AppFeatureOfTomorrow"}}});
    auto some = AppConfiguration::appConfigurationWithContentsOfFile(bundle.file("some.plist"));
    // The right-hand side is true for one constant alone, so this checks the match and the absence
    // of false matches together.
    for (const char* feature : kAllFeatures)
        EXPECT_EQ(some->hasFeature(feature), std::string(feature) == AppFeatureGroupByExam) << feature;
    // Lookup is case-sensitive.
    EXPECT_FALSE(some->hasFeature("appfeaturegroupbyexam"));
    // A listed name is found even though no constant exists for it; the lookup is not limited to
    // known features.
    EXPECT_TRUE(some->hasFeature("AppFeatureOfTomorrow"));

    // The dictionary is valid but has no features key, which must give an empty set and not a
    // failure.
    bundle.writePropertyList("none.plist", base::Dictionary{{"username", "x"}});
    auto none = AppConfiguration::appConfigurationWithContentsOfFile(bundle.file("none.plist"));
    EXPECT_TRUE(none->features().empty());
    for (const char* feature : kAllFeatures) EXPECT_FALSE(none->hasFeature(feature)) << feature;

    // Each constant is its own name.
    for (const char* feature : kAllFeatures) EXPECT_EQ(std::string(feature).rfind("AppFeature", 0), 0u);
}

TEST_F(AppConfigurationTest, ValuesOfAnotherKindAreReadAsThePlatformWould) {
    // Each key holds a kind its getter does not return, or, for features, a list with one such
    // element.
    bundle.writePropertyList("kinds.plist", base::Dictionary{{"clientIdleTimeout", "45"},
                                                            {"backgroundConnectionKeepAliveTimeInterval", base::Array{}},
                                                            {"compatiblePluginNames", 7},
                                                            {"username", base::Dictionary{}},
                                                            {"features", base::Array{"AppFeatureHasOAuth", 3}}});
    auto configuration = AppConfiguration::appConfigurationWithContentsOfFile(bundle.file("kinds.plist"));
    // The text "45" is converted to a number.
    EXPECT_EQ(configuration->clientIdleTimeout(), 45.0);
    // An array has no numeric reading, so the interval falls back to 180 as if the key were
    // missing.
    EXPECT_EQ(configuration->backgroundConnectionKeepAliveTimeInterval(), 180.0);
    EXPECT_EQ(configuration->compatiblePluginNames(), std::optional<std::string>("7"));
    // A dictionary has no text form here and reads as empty text, not as nullopt.
    EXPECT_EQ(configuration->username(), std::optional<std::string>(""));
    // The number 3 is dropped from the set, not turned into "3".
    EXPECT_EQ(configuration->features(), (std::set<std::string>{"AppFeatureHasOAuth"}));
    // This lookup does not convert: the stored 7 stays a number although the default is a text.
    // The default is used when the key is missing.
    EXPECT_EQ(configuration->objectFromDictionary({{"k", 7}}, "k", "default"), base::Value(7));
    EXPECT_EQ(configuration->objectFromDictionary({}, "k", "default"), base::Value("default"));
}

TEST_F(AppConfigurationTest, SharedInstanceIsReadOnceFromTheMainBundle) {
    bundle.writeConfiguration({{"clientIdleTimeout", 42}, {"compatiblePluginNames", "imageviewer"}});
    // Sized before the threads start: each thread writes through a reference to its own element,
    // which a growing vector would invalidate.
    std::vector<AppConfiguration::Ref> seen(4);
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = AppConfiguration::sharedAppConfiguration(); });
    // The slots are written without a lock, so all threads must have ended before they are read.
    for (auto& thread : threads) thread.join();
    // Compares addresses, not contents: two equal configurations would mean the file had been read
    // twice.
    for (const auto& configuration : seen) EXPECT_EQ(configuration.get(), seen.front().get());
    EXPECT_EQ(seen.front()->clientIdleTimeout(), 42.0);

    // Never reloaded: a changed file is not seen by the shared instance.
    bundle.writePropertyList("configuration.plist", base::Dictionary{{"clientIdleTimeout", 1}});
    EXPECT_EQ(AppConfiguration::sharedAppConfiguration().get(), seen.front().get());
}

TEST_F(AppConfigurationTest, CompatiblePluginNamesSplitWithoutTrimming) {
    struct Case {
        std::optional<std::string> setting;  // nullopt: no configuration file
        std::vector<std::string> names;
    };
    // Every comma separates, even with nothing beside it: "a,,b," has three commas and gives four
    // names, two of them empty. An empty setting gives one empty name, whereas a missing file
    // gives no names at all.
    const Case cases[] = {
        {"imageviewer", {"imageviewer"}},
        {"imageviewer, dicom", {"imageviewer", " dicom"}},
        {"", {""}},
        {"a,,b,", {"a", "", "b", ""}},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(no file)"));
        if (c.setting) {
            // The next lookup must see this row's setting, so the helper has to renew the shared
            // instance as well as write the file.
            bundle.writeConfiguration({{"compatiblePluginNames", *c.setting}});
        } else {
            std::filesystem::remove(bundle.file("configuration.plist"));
            // Removing the file is not enough: the instance from the row before would still answer
            // with its four names. Setting null makes the next access read again.
            AppConfiguration::setSharedAppConfiguration(nullptr);
        }
        EXPECT_EQ(Utilities::getCompatiblePluginNames(), c.names);
    }
}

TEST(ShippedConfiguration, CarriesNoCredentialsAndReadsCompletely) {
    auto configuration =
        AppConfiguration::appConfigurationWithContentsOfFile(ScopedAppBundle::shippedResources() + "/configuration.plist");
    // An empty text, not nullopt, also shows that the shipped file was found and holds a
    // dictionary.
    EXPECT_EQ(configuration->username(), std::optional<std::string>(""));
    EXPECT_EQ(configuration->password(), std::optional<std::string>(""));
    EXPECT_FALSE(configuration->hasFeature(AppFeatureAutoFillCredentials));
    EXPECT_TRUE(configuration->compatiblePluginNames().has_value());
    EXPECT_FALSE(configuration->compatiblePluginNames()->empty());
    // A file that cannot be read gives 0 here, so a positive value rules that out too.
    EXPECT_GT(configuration->clientIdleTimeout(), 0.0);

    // The raw file too: nothing under the credential keys, whatever their kind.
    auto raw = base::PropertyList::readFile(ScopedAppBundle::shippedResources() + "/configuration.plist");
    // Must stop the test on failure, because the lines below dereference both the result and its
    // dictionary.
    ASSERT_TRUE(raw && raw->dictionary());
    // The getter reads a value of another kind as empty text as well, so only the raw value can
    // show that an empty string is stored under the key.
    EXPECT_EQ((*raw->dictionary())["username"], base::Value(""));
    EXPECT_EQ((*raw->dictionary())["password"], base::Value(""));
}

}  // namespace
