/*
 * Checks the list of configured servers, which is kept in memory and saved as a whole to one file
 * when it changes, and the separate demonstration list, which is fetched through the operation
 * service and stays out of that file. A typical test changes one list object and reads the file
 * back through a new one. Most demonstration tests put a recording step in place of the real
 * operation and answer by hand; the last one lets the real operation talk to a local server. The
 * operation service is shared by the process, so the demonstration fixtures reset it around each
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/ReferenceServer.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"

using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedAppBundle;
using orvixtest::ScopedDocumentsDirectory;

// The address follows from the name, so "beta" gives beta.example.com:8080. The default flag is
// the one the caller asks for; the list may change it when the entry is added.
ServerEntry::Ref entry(const std::string& name, bool isDefault = false, bool secure = false) {
    auto e = ServerEntry::create();
    e->setServerName(name);
    e->setServerAddress(name + ".example.com:8080");
    e->setIsDefaultServer(isDefault);
    e->setIsSecureConnection(secure);
    return e;
}

// "name*" for the default entry, in list order.
std::vector<std::string> namesOf(const std::vector<ServerEntry::Ref>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e->serverName().value_or("(null)") + (e->isDefaultServer() ? "*" : ""));
    return names;
}

class ServerEntryListTest : public ::testing::Test {
protected:
    void SetUp() override { base::UserDefaults::standardUserDefaults()->setBool(true, "logging_preference"); }

    // What a new list (a later launch) reads from the file.
    std::vector<std::string> namesOnFile() const {
        auto fresh = ServerEntryList::create();
        fresh->loadConfiguredServerList();
        return namesOf(fresh->configuredServers());
    }
    // Entries go in through addServerEntry(), so the file is written on the way and the first
    // entry becomes the default even when it carries no flag.
    ServerEntryList::Ref listOf(std::vector<ServerEntry::Ref> entries) const {
        auto list = ServerEntryList::create();
        for (auto& e : entries) list->addServerEntry(e);
        return list;
    }

    ScopedAppBundle bundle;
    ScopedDocumentsDirectory documents;
    LogCapture log;
};

TEST_F(ServerEntryListTest, KeepsItsFileInTheDocumentsDirectory) {
    auto list = ServerEntryList::create();
    EXPECT_EQ(list->serverListFilePath(), documents.file("configured_server_list.bin"));
    EXPECT_TRUE(log.contains("INFO Server list file path: " + documents.file("configured_server_list.bin")));
    EXPECT_FALSE(documents.exists("configured_server_list.bin")) << "making a list writes nothing";

    list->loadConfiguredServerList();
    EXPECT_EQ(list->count(), 0u);
    EXPECT_TRUE(log.contains("INFO Configured server entries file does not exist. Creating empty list."));
    EXPECT_TRUE(documents.fileNames().empty()) << "a first launch has nothing to keep aside";
}

TEST_F(ServerEntryListTest, AListWrittenByOneLaunchIsReadByTheNext) {
    auto first = listOf({entry("alpha"), entry("beta", false, true), entry("gamma")});
    first->setAsDefaultServerAtIndex(1);
    EXPECT_TRUE(log.contains("INFO Saving 3 servers in server list to file"));

    auto later = ServerEntryList::create();
    later->loadConfiguredServerList();
    EXPECT_TRUE(log.contains("INFO Loaded 3 configured servers from server list file"));
    ASSERT_EQ(namesOf(later->configuredServers()), (std::vector<std::string>{"alpha", "beta*", "gamma"}));
    const auto& beta = later->configuredServers()[1];
    EXPECT_EQ(beta->serverAddress(), "beta.example.com:8080");
    EXPECT_TRUE(beta->isSecureConnection());
    EXPECT_EQ(later->defaultServer(), beta);

    // Each list writes the whole file: the last one to write decides what it holds.
    later->removeServerEntryAtIndex(0);
    first->addServerEntry(entry("delta"));
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"alpha", "beta*", "gamma", "delta"}));
}

TEST_F(ServerEntryListTest, AddingKeepsOneDefault) {
    auto list = ServerEntryList::create();
    list->addServerEntry(entry("first"));
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"first*"})) << "the first entry becomes the default";
    list->addServerEntry(entry("second"));
    // A newcomer with the flag takes it away from the present default instead of making a second
    // one.
    list->addServerEntry(entry("third", true));
    EXPECT_EQ(namesOf(list->configuredServers()), (std::vector<std::string>{"first", "second", "third*"}));
    EXPECT_EQ(namesOnFile(), namesOf(list->configuredServers()));

    list->addServerEntry(nullptr);
    EXPECT_EQ(list->count(), 3u);
}

TEST_F(ServerEntryListTest, RemovingTheDefaultHandsItToTheFirstEntry) {
    auto list = listOf({entry("first"), entry("second"), entry("third")});
    list->setAsDefaultServerAtIndex(1);
    list->removeServerEntryAtIndex(1);
    EXPECT_EQ(namesOf(list->configuredServers()), (std::vector<std::string>{"first*", "third"}));
    EXPECT_EQ(namesOnFile(), namesOf(list->configuredServers()));

    list->removeServerEntryAtIndex(2);
    EXPECT_EQ(list->count(), 2u) << "an index beyond the end removes nothing";
    // The last entry goes first and the default stays on index 0; removing that one then leaves no
    // entry to hand the flag to, and defaultServer() answers null.
    list->removeServerEntry(list->configuredServers()[1]);
    list->removeServerEntry(list->configuredServers()[0]);
    EXPECT_EQ(list->count(), 0u);
    EXPECT_FALSE(list->defaultServer());
    // The empty list has to be saved as well, or the removed servers would return at the next
    // launch.
    EXPECT_TRUE(namesOnFile().empty());
}

TEST_F(ServerEntryListTest, MovesStayWithinTheList) {
    auto list = listOf({entry("first"), entry("second"), entry("third")});
    // The target index counts in the list as it is after the move: the entry taken from 0 ends up
    // at 2, behind the two others, and keeps its default flag.
    list->moveServerEntryFromIndex(0, 2);
    EXPECT_EQ(namesOf(list->configuredServers()), (std::vector<std::string>{"second", "third", "first*"}));
    EXPECT_EQ(namesOnFile(), namesOf(list->configuredServers()));
    list->moveServerEntryFromIndex(2, 0);
    // With three entries the valid indexes are 0 to 2. An index of 3 as source or as target leaves
    // the order alone; as a target it is not read as "append at the end".
    list->moveServerEntryFromIndex(0, 3);
    list->moveServerEntryFromIndex(3, 0);
    EXPECT_EQ(namesOf(list->configuredServers()), (std::vector<std::string>{"first*", "second", "third"}));
}

TEST_F(ServerEntryListTest, ChoosingTheDefaultAgainWritesNothing) {
    auto list = listOf({entry("first"), entry("second")});
    // With the file gone, a save by either of the next two calls would show by creating it again.
    // Index 0 is already the default and 5 is out of range.
    std::filesystem::remove(list->serverListFilePath());
    list->setAsDefaultServerAtIndex(0);
    list->setAsDefaultServerAtIndex(5);
    EXPECT_FALSE(documents.exists("configured_server_list.bin"));
    list->setAsDefaultServerAtIndex(1);
    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"first", "second*"}));
}

// A reader that opened the file before a save reads the whole earlier list, never a mix: each save is a new file
// renamed over the old one, and nothing else is left in the directory.
TEST_F(ServerEntryListTest, SavesNeverChangeAFileUnderAReader) {
    auto list = listOf({entry("first"), entry("second")});
    // Opened before the saves but read after them. A rename leaves an open stream on the earlier
    // file, whereas writing into the same file would let the later bytes reach this reader.
    std::ifstream reader(list->serverListFilePath(), std::ios::binary);
    ASSERT_TRUE(reader);
    for (int i = 0; i < 20; ++i) list->addServerEntry(entry("more" + std::to_string(i)));

    std::stringstream bytes;
    bytes << reader.rdbuf();
    auto earlier = base::KeyedUnarchiver::unarchiveObjectWithData(base::Data(std::string_view(bytes.str())));
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->array()->size(), 2u);
    EXPECT_EQ(namesOnFile().size(), 22u);
    EXPECT_EQ(documents.fileNames(), (std::vector<std::string>{"configured_server_list.bin"}));
}

TEST_F(ServerEntryListTest, AnUnreadableFileGivesAnEmptyList) {
    const std::string valid =
        base::KeyedArchiver::archivedDataWithRootObject(base::Array{entry("first", true)})->toString();
    // The cases fail at different layers: bytes that are no property list, a property list that is
    // no archive, an archive whose root is no list, and a list whose element is no entry. The load
    // treats them alike: empty list, the same error line, file moved aside unchanged.
    const std::pair<const char*, std::string> cases[] = {
        {"damaged", "bplist00 but then nothing that makes sense"},
        {"truncated", valid.substr(0, valid.size() - 9)},
        {"empty", ""},
        {"root is no list", base::KeyedArchiver::archivedDataWithRootObject(base::Value("a text"))->toString()},
        {"list of something else", base::KeyedArchiver::archivedDataWithRootObject(base::Array{"a text"})->toString()},
        {"property list but no archive",
         base::PropertyList::write(base::Array{1}, base::PropertyListFormat::Binary)->toString()},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        documents.write("configured_server_list.bin", bytes);
        LogCapture lines;
        auto list = ServerEntryList::create();
        list->loadConfiguredServerList();
        EXPECT_EQ(list->count(), 0u);
        EXPECT_TRUE(lines.contains("ERROR Error reading configured server list file. Will use empty server list."));
        const std::string kept = documents.file("configured_server_list.bin.damaged");
        EXPECT_TRUE(lines.contains("INFO Kept the damaged file " + documents.file("configured_server_list.bin") +
                                   " as " + kept));
        EXPECT_FALSE(documents.exists("configured_server_list.bin")) << "the next save cannot overwrite it";
        EXPECT_EQ(documents.contents("configured_server_list.bin.damaged"), bytes);
        // Frees the plain ".damaged" name, since the next case would otherwise be kept as
        // ".damaged-2" and fail the checks above.
        std::filesystem::remove(kept);
    }
}

TEST_F(ServerEntryListTest, EachDamagedFileIsKeptAndTheNextSaveWritesAFreshOne) {
    documents.write("configured_server_list.bin", "first damage");
    ServerEntryList::create()->loadConfiguredServerList();
    // The first load moved the file away, so this makes a new one. Its kept copy must not replace
    // the first, and gets the next free name, which ends in -2.
    documents.write("configured_server_list.bin", "second damage");
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    list->addServerEntry(entry("fresh"));

    EXPECT_EQ(namesOnFile(), (std::vector<std::string>{"fresh*"}));
    EXPECT_EQ(documents.contents("configured_server_list.bin.damaged"), "first damage");
    EXPECT_EQ(documents.contents("configured_server_list.bin.damaged-2"), "second damage");
    EXPECT_EQ(documents.fileNames(), (std::vector<std::string>{"configured_server_list.bin",
                                                               "configured_server_list.bin.damaged",
                                                               "configured_server_list.bin.damaged-2"}));
}

TEST_F(ServerEntryListTest, ADamagedFileThatCannotBeKeptAsideIsLoggedAsAnError) {
    // Every name it could be kept under is taken: the one failure that binds even the superuser.
    documents.write("configured_server_list.bin.damaged", "kept");
    // The first kept name has no number and the numbered ones begin at 2, so with this loop 1000
    // names are taken.
    for (int n = 2; n <= 1000; ++n) documents.write("configured_server_list.bin.damaged-" + std::to_string(n), "kept");
    documents.write("configured_server_list.bin", "damaged");
    LogCapture lines;
    auto list = ServerEntryList::create();
    list->loadConfiguredServerList();
    EXPECT_EQ(list->count(), 0u);
    ASSERT_EQ(lines.linesStartingWith("ERROR Could not keep the damaged file aside").size(), 1u);
    EXPECT_NE(lines.linesStartingWith("ERROR Could not keep the damaged file aside")[0].find(
                  documents.file("configured_server_list.bin")),
              std::string::npos);
    EXPECT_EQ(documents.contents("configured_server_list.bin"), "damaged");
}

class DemoServerListTest : public ServerEntryListTest {
protected:
    // The demonstration server list operation records its requests instead of asking a server; the list's answers go
    // through the requester the service handed the step.
    struct Sent {
        base::Dictionary params;
        // Keeping this pointer lets a test answer at a moment and in an order of its choice.
        // Answering through it rather than through the list is what lets an outdated answer be
        // told apart.
        std::shared_ptr<OrvixOperationServiceClientProtocol> requester;
        std::uint64_t generation;
    };
    void SetUp() override {
        ServerEntryListTest::SetUp();
        bundle.writeConfiguration({{"demoModeURL", "https://demo.example.com/servers.xml"}});
        OrvixOperationService::destroyInstance();
        // The registration has to be read before registerKind() replaces it, so that TearDown()
        // can put the real step back.
        saved = OrvixOperationService::registrationOfKind(OrvixOperation::DemoServerList);
        OrvixOperationService::registerKind(OrvixOperation::DemoServerList, [this](OrvixOperationService::Request& request) {
            sent.push_back({request.params(), request.requester(), request.generation()});
        });
        base::NotificationCenter::defaultCenter()->addObserver(observer, OrvixServerTableReloadedNotification, nullptr,
                                                               [this](const base::Notification& n) {
                                                                   EXPECT_FALSE(n.object);
                                                                   EXPECT_TRUE(n.userInfo.empty());
                                                                   ++reloads;
                                                               });
    }
    // The recording step and the notification block hold a pointer to this fixture, so the former
    // step is registered again and the observer removed before the fixture goes away.
    void TearDown() override {
        if (saved) OrvixOperationService::registerKind(OrvixOperation::DemoServerList, saved->step, saved->slot);
        OrvixOperationService::destroyInstance();
        base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
    }
    void setDemoMode(bool on) { base::UserDefaults::standardUserDefaults()->setBool(on, "demo_server_mode"); }

    struct Observer : base::Object {};
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    std::optional<OrvixOperationService::Registration> saved;
    std::vector<Sent> sent;
    int reloads = 0;
};

TEST_F(DemoServerListTest, WithDemonstrationModeOffNothingIsAsked) {
    setDemoMode(false);
    auto list = ServerEntryList::create();
    list->processOperationResult({{"DemoServerList", base::Array{entry("demo")}}});
    // The answer given by hand just above already announced a reload; the count starts again so
    // that the 1 below comes from loadServerList().
    reloads = 0;
    list->loadServerList();
    EXPECT_EQ(list->numberOfServerListSections(), 1u);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(list->demoServers()) << "a list shown before is cleared";
    EXPECT_EQ(reloads, 1);
}

TEST_F(DemoServerListTest, TheListAsksTheOperationServiceAndKeepsTheAnswer) {
    setDemoMode(true);
    auto list = ServerEntryList::create();
    // The second section is there as soon as the mode is on, before any demonstration server is
    // known.
    EXPECT_EQ(list->numberOfServerListSections(), 2u);
    list->loadDemoServerList();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params, (base::Dictionary{{"OperationType", 17}, {"url", "https://demo.example.com/servers.xml"}}));
    EXPECT_EQ(reloads, 0) << "nothing is announced before the answer";

    const auto& requester = sent[0].requester;
    ASSERT_TRUE(requester);
    requester->processOperationResult({{"DemoServerList", base::Array{entry("one"), entry("two", false, true)}}});
    ASSERT_TRUE(list->demoServers());
    EXPECT_EQ(namesOf(*list->demoServers()), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(list->count(), 0u) << "demonstration servers are not configured ones";

    // An answer with an empty list and an answer without one differ: after the first demoServers()
    // holds an empty list, after the second it holds nothing. Both announce a reload, which with
    // the one before makes 3.
    requester->processOperationResult({{"DemoServerList", base::Array{}}});
    ASSERT_TRUE(list->demoServers());
    EXPECT_TRUE(list->demoServers()->empty());
    requester->processOperationResult({});
    EXPECT_FALSE(list->demoServers());
    EXPECT_EQ(reloads, 3);
    EXPECT_FALSE(documents.exists("configured_server_list.bin"));
}

TEST_F(DemoServerListTest, AnAnswerToARequestAskedAgainIsIgnored) {
    setDemoMode(true);
    auto list = ServerEntryList::create();
    list->loadDemoServerList();
    list->loadDemoServerList();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].generation, sent[1].generation);
    // The answers come in reverse order. The second request made the first one outdated, so its
    // late answer neither replaces "newer" nor announces a reload, and the count stays at 1.
    sent[1].requester->processOperationResult({{"DemoServerList", base::Array{entry("newer")}}});
    sent[0].requester->processOperationResult({{"DemoServerList", base::Array{entry("older")}}});
    ASSERT_TRUE(list->demoServers());
    EXPECT_EQ(namesOf(*list->demoServers()), (std::vector<std::string>{"newer"}));
    EXPECT_EQ(reloads, 1);
}

// The reference server's demonstration list, read over loopback through the real operation.
class DemoServerListFromTheServer : public ServerEntryListTest {
protected:
    void SetUp() override {
        ServerEntryListTest::SetUp();
        OrvixOperationService::destroyInstance();
        // The port is known by now, since the server member is constructed before SetUp() runs. No
        // recording step is registered here, so the address reaches the real operation.
        bundle.writeConfiguration({{"demoModeURL", server.baseURL() + "/demo/servers.xml"}});
        base::UserDefaults::standardUserDefaults()->setBool(true, "demo_server_mode");
    }
    // TearDown() runs before the members are destroyed, so the service is gone before the
    // reference server is.
    void TearDown() override { OrvixOperationService::destroyInstance(); }

    zentile::test::ReferenceServer server;
};

TEST_F(DemoServerListFromTheServer, ListsTheServersOfTheDocument) {
    auto list = ServerEntryList::create();
    list->loadServerList();
    // The answer arrives while the main run loop is turning, so the test has to drive it. The wait
    // ends when a list is present at all, and the entries are checked afterwards.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return list->demoServers().has_value(); }, 20));
    const auto& servers = *list->demoServers();
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0]->serverAddress(), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(servers[0]->isSecureConnection());
    // Names under .invalid are reserved and do not resolve, which is enough here because the entry
    // is listed and not contacted.
    EXPECT_EQ(servers[1]->serverAddress(), "demo.invalid:8443");
    EXPECT_TRUE(servers[1]->isSecureConnection());
    EXPECT_TRUE(list->configuredServers().empty());
}

}  // namespace
