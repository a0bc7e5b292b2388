/*
 * Runs the launch-time conversion of an older archived list of Server objects into the current
 * list of ServerEntry objects and checks what is left on disk. A test plants server_list.bin in a
 * scoped documents directory, calls launch(), then reads the outcome back through a fresh
 * ServerEntryList, the file names and bytes, and the captured log. The files themselves decide
 * whether an upgrade is needed, so later steps of a test build on what earlier ones left in the
 * directory.
 */
#include <gtest/gtest.h>

#include "Orvix/Servers/OrvixServerListUpgrader.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"

using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;
using orvixtest::ScopedDocumentsDirectory;

// The qualities and the demo user name get fixed values that no test here reads back; name,
// address and the two flags are what currentList() shows.
Server::Ref server(const std::string& name, const std::string& address, bool isDefault = false, bool secure = false) {
    auto s = Server::create();
    s->setName(name);
    s->setAddress(address);
    s->setIsDefaultServer(isDefault);
    s->setSecureConnection(secure);
    s->setInteractiveQuality(30);
    s->setFullQuality(90);
    s->setDemoUsername(std::string("demo"));
    return s;
}

// "name address [secure] [*]" per entry of the current list, as the next launch reads it.
std::vector<std::string> currentList() {
    // Loading into a new object compares what was written to the file, not what an object in
    // memory still holds. A missing name or address shows up as an empty piece of the text.
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    std::vector<std::string> entries;
    for (const auto& e : list->configuredServers())
        entries.push_back(e->serverName().value_or("") + " " + e->serverAddress().value_or("") +
                          (e->isSecureConnection() ? " secure" : "") + (e->isDefaultServer() ? " *" : ""));
    return entries;
}

class OrvixServerListUpgraderTest : public ::testing::Test {
protected:
    void SetUp() override { base::UserDefaults::standardUserDefaults()->setBool(true, "logging_preference"); }

    // A failed ASSERT_TRUE returns from this helper but not from the test that called it, so
    // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop there too.
    void writeOldList(const std::vector<Server::Ref>& servers) const {
        ASSERT_TRUE(base::KeyedArchiver::archiveRootObject(base::Array(servers.begin(), servers.end()),
                                                           documents.file("server_list.bin")));
    }
    // What the application delegate does at launch.
    void launch() const {
        if (OrvixServerListUpgrader::isServerListUpgradeRequired())
            OrvixServerListUpgrader::create()->performServerListUpgrade();
    }

    ScopedAppBundle bundle;
    ScopedDocumentsDirectory documents;
    LogCapture log;
};

TEST_F(OrvixServerListUpgraderTest, WithoutAnOlderListNothingIsDone) {
    EXPECT_FALSE(OrvixServerListUpgrader::isServerListUpgradeRequired());
    launch();
    EXPECT_TRUE(documents.fileNames().empty());

    // launch() made no upgrader because the check answered false, so one is made here to get its
    // paths and the log lines that name them.
    auto upgrader = OrvixServerListUpgrader::create();
    // The upgrade has to write to the very path that ServerEntryList reads, or the converted
    // servers would not be found at the next launch.
    EXPECT_EQ(upgrader->serverEntryListFilePath(), ServerEntryList::create()->serverListFilePath());
    EXPECT_TRUE(log.contains("INFO Old server list file path: " + documents.file("server_list.bin")));
    EXPECT_TRUE(log.contains("INFO Old server list file path for backup: " + documents.file("non_upgraded_server_list.bin")));
    EXPECT_TRUE(log.contains("INFO New server entry list file path: " + documents.file("configured_server_list.bin")));
}

// Bad is dropped for the scheme in its address, which is why 3 servers are loaded and 2 saved. It
// was also the default, and the flag is not handed on: neither remaining entry ends with a star.
TEST_F(OrvixServerListUpgraderTest, ValidServersBecomeEntriesAndTheOlderListIsKept) {
    ASSERT_NO_FATAL_FAILURE(writeOldList({server("North", "north.example.com:8080", false, true), server("Bad", "https://bad.example.com", true),
                  server("South", "south.example.com")}));
    // Taken before launch() moves the file, so that the kept copy can be compared byte for byte.
    const std::string older = documents.contents("server_list.bin");
    EXPECT_TRUE(OrvixServerListUpgrader::isServerListUpgradeRequired());
    launch();

    EXPECT_EQ(currentList(),
              (std::vector<std::string>{"North north.example.com:8080 secure", "South south.example.com"}));
    EXPECT_TRUE(log.contains("INFO Will perform upgrade on 3 servers loaded from old version of server list file"));
    EXPECT_TRUE(log.contains("INFO Saving 2 server entries in configured server list to file"));
    EXPECT_FALSE(documents.exists("server_list.bin"));
    EXPECT_EQ(documents.contents("non_upgraded_server_list.bin"), older);
    EXPECT_FALSE(OrvixServerListUpgrader::isServerListUpgradeRequired());
}

// Unlike addServerEntry(), which keeps a single default, the upgrade copies both flags.
// defaultServer() then answers with the first flagged entry, One.
TEST_F(OrvixServerListUpgraderTest, DefaultFlagsAreTakenOverAsTheyAre) {
    ASSERT_NO_FATAL_FAILURE(writeOldList({server("One", "one.example.com", true), server("Two", "two.example.com", true)}));
    launch();
    EXPECT_EQ(currentList(), (std::vector<std::string>{"One one.example.com *", "Two two.example.com *"}));
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    EXPECT_EQ(list->defaultServer()->serverName(), "One");
}

TEST_F(OrvixServerListUpgraderTest, NothingIsWrittenWhenNoServerIsValidOrTheListIsUnreadable) {
    for (bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "no valid server" : "unreadable");
        if (readable)
            ASSERT_NO_FATAL_FAILURE(writeOldList({server("", "empty-name.example.com"), server("Scheme", "http://scheme.example.com")}));
        else
            documents.write("server_list.bin", "bplist00 damaged");
        const std::string older = documents.contents("server_list.bin");
        // A capture made inside the loop sees this pass alone, so the error line of the unreadable
        // file cannot be mistaken for one of the other pass.
        LogCapture lines;
        launch();
        EXPECT_EQ(documents.fileNames(), (std::vector<std::string>{"server_list.bin"}));
        EXPECT_EQ(documents.contents("server_list.bin"), older);
        EXPECT_EQ(lines.contains("ERROR Error reading old server list file. No upgrade will be performed."), !readable);
        EXPECT_TRUE(OrvixServerListUpgrader::isServerListUpgradeRequired()) << "tried again at the next launch";
    }
}

// A current list that is already there is the user's: the upgrade leaves it, and the older file, as they are.
TEST_F(OrvixServerListUpgraderTest, AnExistingCurrentListIsNeverReplaced) {
    ASSERT_NO_FATAL_FAILURE(writeOldList({server("Old", "old.example.com")}));
    auto list = ServerEntryList::create();
    auto mine = ServerEntry::create();
    mine->setServerName(std::string("Mine"));
    mine->setServerAddress(std::string("mine.example.com"));
    // Adding saves the list, which creates configured_server_list.bin, and makes the first entry
    // the default; hence the star after mine.example.com below.
    list->addServerEntry(mine);
    const std::string current = documents.contents("configured_server_list.bin");

    launch();
    EXPECT_EQ(documents.contents("configured_server_list.bin"), current);
    EXPECT_EQ(currentList(), (std::vector<std::string>{"Mine mine.example.com *"}));
    EXPECT_TRUE(documents.exists("server_list.bin"));
    EXPECT_FALSE(documents.exists("non_upgraded_server_list.bin"));
}

// The kept name is taken, so the older file stays where it is; the list the user then edits must survive every
// later launch.
TEST_F(OrvixServerListUpgraderTest, AFailedMoveIsLoggedAndLaterLaunchesKeepTheUsersChanges) {
    ASSERT_NO_FATAL_FAILURE(writeOldList({server("Old", "old.example.com")}));
    documents.write("non_upgraded_server_list.bin", "an earlier copy");
    // The new list is written although the move fails, so Old is already in the current list while
    // the older file is still in place.
    launch();

    auto errors = log.linesStartingWith("ERROR Backup Older Server List File Error.\nDescription: ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("server_list.bin"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("\nFailure Reason: An item named"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("\nRecovery: To move the item"), std::string::npos) << errors[0];
    EXPECT_TRUE(documents.exists("server_list.bin"));
    EXPECT_EQ(documents.contents("non_upgraded_server_list.bin"), "an earlier copy");
    EXPECT_EQ(currentList(), (std::vector<std::string>{"Old old.example.com"}));

    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    // Leaves a written file with no entries. That file still counts as a current list: if an empty
    // one did not, the older file would be upgraded again and bring back the server the user
    // removed.
    list->removeServerEntryAtIndex(0);
    EXPECT_FALSE(OrvixServerListUpgrader::isServerListUpgradeRequired());
    launch();
    EXPECT_TRUE(currentList().empty());

    // Even an upgrade asked for regardless leaves the user's list alone.
    OrvixServerListUpgrader::create()->performServerListUpgrade();
    EXPECT_TRUE(currentList().empty());
}

}  // namespace
