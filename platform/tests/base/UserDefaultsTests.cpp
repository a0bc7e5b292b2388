/*
 * Checks a store of preferences that has two layers: values set by the program, which go to a
 * property list file, and registered defaults beneath them, which stay in memory. Tests work on
 * files in a temporary directory and open a second instance on the same path to see what was
 * really stored. The last two tests change state of the whole process, the storage directory and
 * environment variables, and put it back at their end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "support/TemporaryDirectory.h"
#include "support/ScopedDefaultLogger.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/UserDefaults.h"

namespace {

using base::Dictionary;
using base::UserDefaults;
using base::Value;

TEST(UserDefaults, PersistentValuesOverlayRegisteredDefaults) {
    testsupport::TemporaryDirectory dir;
    auto defaults = UserDefaults::createWithFile(dir.file("preferences.plist"));
    EXPECT_TRUE(defaults->objectForKey("show_thumbnails").isNull());

    defaults->registerDefaults({{"show_thumbnails", true}, {"logging_preference", 1}});
    // Registration merges: only the named key is replaced, so show_thumbnails from the first call
    // is still there.
    defaults->registerDefaults({{"logging_preference", 3}});
    EXPECT_TRUE(defaults->boolForKey("show_thumbnails"));
    EXPECT_EQ(defaults->integerForKey("logging_preference"), 3) << "a later registration replaces an earlier one";

    // A stored false must hide the registered true; a lookup that took false for "not set" would
    // fall through to the default.
    defaults->setBool(false, "show_thumbnails");
    EXPECT_FALSE(defaults->boolForKey("show_thumbnails"));
    defaults->removeObjectForKey("show_thumbnails");
    EXPECT_TRUE(defaults->boolForKey("show_thumbnails")) << "the registered default shows again";
    // Counts both layers together, here the two registered keys, while the persistent domain holds
    // only stored ones and is empty again.
    EXPECT_EQ(defaults->dictionaryRepresentation().size(), 2u);
    EXPECT_TRUE(defaults->persistentDomain().empty());
}

TEST(UserDefaults, TypedGettersConvertLikeThePlatform) {
    testsupport::TemporaryDirectory dir;
    auto defaults = UserDefaults::createWithFile(dir.file("p.plist"));
    struct Case {
        Value stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    // Text is converted as it is read and stays stored as it was: "  +007" gives true and 7, yet
    // comes back as text with its blanks, sign and zeros. "YES" is true but has no digits, so its
    // number is 0. An array converts to nothing, so the getters give false, 0 and no text.
    const Case cases[] = {
        {Value("YES"), true, 0, 0, "YES"},
        {Value("no"), false, 0, 0, "no"},
        {Value("  +007"), true, 7, 7, "  +007"},
        {Value("0"), false, 0, 0, "0"},
        {Value("12.5"), true, 12, 12.5, "12.5"},
        {Value(""), false, 0, 0, ""},
        {Value(true), true, 1, 1, "1"},
        {Value(42), true, 42, 42, "42"},
        {Value(2.5), true, 2, 2.5, "2.5"},
        {Value(base::Array{1}), false, 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.description());
        defaults->setObject(c.stored, "key");
        EXPECT_EQ(defaults->boolForKey("key"), c.asBool);
        EXPECT_EQ(defaults->integerForKey("key"), c.asInteger);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey("key"), c.asDouble);
        EXPECT_EQ(defaults->stringForKey("key"), c.asString);
    }
    EXPECT_FALSE(defaults->stringForKey("absent"));
    EXPECT_FALSE(defaults->boolForKey("absent"));
    // The loop's last row left an array under the key, so the array getter finds it and the
    // dictionary getter does not.
    EXPECT_TRUE(defaults->arrayForKey("key"));
    EXPECT_FALSE(defaults->dictionaryForKey("key"));
}

TEST(UserDefaults, ChangesReachTheFileAtOnceAndSurviveANewInstance) {
    testsupport::TemporaryDirectory dir;
    // The test does not create "sub", so saving has to make the missing directory.
    std::string path = dir.file("sub/preferences.plist");
    {
        auto defaults = UserDefaults::createWithFile(path);
        defaults->registerDefaults({{"registered", "not stored"}});
        defaults->setObject(Value("https://server.example"), "stored_most_recent_server");
        defaults->setInteger(5, "count");
        defaults->setObject(Value(base::Dictionary{{"a", base::Array{1, 2}}}), "tree");
    }
    // Read through the property list code and not through the defaults, so that the file's own
    // content is checked.
    auto file = base::PropertyList::readFile(path);
    ASSERT_TRUE(file) << "written without an explicit synchronize";
    EXPECT_FALSE(file->dictionary()->contains("registered")) << "registered defaults are never stored";

    // Nothing is registered on this instance, so what it returns can only come from the file.
    auto again = UserDefaults::createWithFile(path);
    EXPECT_EQ(again->stringForKey("stored_most_recent_server"), "https://server.example");
    EXPECT_EQ(again->integerForKey("count"), 5);
    EXPECT_EQ(again->objectForKey("tree"), Value(base::Dictionary{{"a", base::Array{1, 2}}}));
    EXPECT_TRUE(again->synchronize());
}

TEST(UserDefaults, RefusesValuesAPropertyListCannotHold) {
    testsupport::TemporaryDirectory dir;
    auto defaults = UserDefaults::createWithFile(dir.file("p.plist"));
    defaults->setObject(Value("kept"), "key");
    defaults->setObject(Value(base::URLValue{"https://x"}), "key");
    // The null lies inside the array, so the check has to look into containers. A null given as
    // the value itself is no error but removes the key, as shown below.
    defaults->setObject(Value(base::Array{Value(), 1}), "key");
    EXPECT_EQ(defaults->stringForKey("key"), "kept");
    defaults->setObject(Value(), "key");
    EXPECT_TRUE(defaults->objectForKey("key").isNull()) << "null removes";
}

// A file that does not read is kept beside under a suffix before the next change writes a new one, and each
// later damaged file gets a name of its own.
TEST(UserDefaults, ADamagedFileIsKeptAsideAndTheDefaultsStartEmpty) {
    testsupport::TemporaryDirectory dir;
    std::ostringstream log;
    // Sends the log into a string, so that the test can check that the kept file's name is
    // reported.
    auto capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_st>(log));
    testsupport::ScopedDefaultLogger logger(capture);

    // Two kinds of damage: the first has the start of a binary property list but no valid content,
    // the second is well formed but has an array at its root where a dictionary is needed.
    const std::string damaged[] = {"bplist00 this is damaged", "<plist><array/></plist>"};
    const std::string keptAs[] = {"p.plist.damaged", "p.plist.damaged-2"};
    for (int i = 0; i < 2; ++i) {
        // On the second turn this overwrites the good file that the first turn wrote, while
        // p.plist.damaged already exists, so the new copy needs the name with -2.
        dir.write("p.plist", damaged[i]);
        auto defaults = UserDefaults::createWithFile(dir.file("p.plist"));
        EXPECT_TRUE(defaults->persistentDomain().empty()) << i;
        // The first change writes a new file, and by then the damaged one must have been put aside
        // or its content would be lost.
        defaults->setBool(true, "demo_server_mode");
        EXPECT_TRUE(UserDefaults::createWithFile(dir.file("p.plist"))->boolForKey("demo_server_mode")) << i;
        auto kept = base::readFile(dir.file(keptAs[i]));
        ASSERT_TRUE(kept) << keptAs[i];
        EXPECT_EQ(kept->toString(), damaged[i]);
        EXPECT_NE(log.str().find(keptAs[i]), std::string::npos) << log.str();
    }
    EXPECT_EQ(base::readFile(dir.file("p.plist.damaged"))->toString(), damaged[0]) << "the first one stays";
    logger.restore();

    // A readable file is left where it is.
    UserDefaults::createWithFile(dir.file("p.plist"));
    // The name a third damaged file would get; it must not appear, since the file now reads well.
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.plist.damaged-3")));
}

TEST(UserDefaults, StandardDefaultsLiveInTheStorageDirectory) {
    testsupport::TemporaryDirectory dir;
    UserDefaults::setStorageDirectory(dir.path());
    auto standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(standard, UserDefaults::standardUserDefaults());
    EXPECT_EQ(standard->filePath(), dir.file("preferences.plist"));
    standard->setObject(Value("1.0"), "version_preference");
    EXPECT_TRUE(std::filesystem::exists(dir.file("preferences.plist")));

    UserDefaults::setStorageDirectory(dir.file("other"));
    // The old instance is still held here, so the new one cannot have landed at the same address
    // and the comparison means something.
    EXPECT_NE(UserDefaults::standardUserDefaults(), standard);
    EXPECT_TRUE(UserDefaults::standardUserDefaults()->objectForKey("version_preference").isNull());
    // An empty directory drops the setting, which would otherwise point later tests at a temporary
    // directory.
    UserDefaults::setStorageDirectory({});
}

TEST(Files, UserDataDirectoryFollowsXDGDataHome) {
    // Copied into a string at once, because the pointer from getenv may not survive the setenv
    // calls below.
    std::string savedXdg = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/reader", 1);
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(base::userDataDirectory(), "/data/home/orvix");
    // The XDG rules accept absolute paths only, so a relative one counts as unset and the
    // directory under HOME is used.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(base::userDataDirectory(), "/home/reader/.local/share/orvix");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(base::userDataDirectory(), "/home/reader/.local/share/orvix");
    // A directory set by the program wins over the environment until it is cleared with an empty
    // one.
    base::setUserDataDirectory("/tmp/for-tests");
    EXPECT_EQ(base::userDataDirectory(), "/tmp/for-tests");
    base::setUserDataDirectory({});
    // Unset and empty were saved alike as an empty string, and both are put back as unset.
    if (savedXdg.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
