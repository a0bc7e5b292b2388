// Repositories and the user's choices among them: identity by name, the preferences file keyed by server, and the
// merge of a server's answer into the saved list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvix/Models/Repository.h"
#include "Orvix/Models/RepositoryList.h"
#include "Orvix/Models/RepositoryPreferencesManager.h"
#include "Orvix/OperationRequests/OrvixOperation.h"
#include "platform/base/Exception.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "support/LogCapture.h"
#include "support/ScopedDocumentsDirectory.h"

using namespace orvix;

namespace {

using orvixtest::LogCapture;
using orvixtest::ScopedDocumentsDirectory;

// Both texts must parse, since the optionals are dereferenced during static initialisation. The
// top-level name "invalid" is reserved and never resolves, so no real host can answer.
const net::URL kFirstServer = *net::URL::parse("http://first.invalid:8080");
const net::URL kSecondServer = *net::URL::parse("https://second.invalid");

// name:enabled pairs, "ARCHIVE:1,RESEARCH:0".
std::string choicesOf(const std::vector<Repository::Ref>& repositories) {
    std::string text;
    for (const auto& repository : repositories)
        text += (text.empty() ? "" : ",") + repository->name() + ":" + (repository->enabled() ? "1" : "0");
    return text;
}

std::vector<Repository::Ref> repositories(std::initializer_list<std::pair<const char*, bool>> entries) {
    std::vector<Repository::Ref> list;
    for (const auto& [name, enabled] : entries) list.push_back(Repository::create(name, enabled));
    return list;
}

// Wraps the repositories in the dictionary that processOperationResult reads, under the result
// key. It carries no generation entry, which matches a list that has sent no request, so such an
// answer is accepted.
base::Dictionary answerWith(const std::vector<Repository::Ref>& loaded) {
    return {{RepositoryListResultKey, base::Array(loaded.begin(), loaded.end())}};
}

// Two repositories are equal when their names match letter for letter; the enabled flag plays no
// part, so a saved and a freshly loaded one can be matched. Equal objects must also hash alike. A
// copy is a separate object that takes over the flag, and a repository without a name cannot be
// created.
TEST(Repository, IsKnownByItsExactName) {
    auto archive = Repository::create("ARCHIVE", false);
    EXPECT_TRUE(archive->isEqual(Repository::create("ARCHIVE", true).get()));
    EXPECT_FALSE(archive->isEqual(Repository::create("archive").get()));
    EXPECT_FALSE(archive->isEqual(nullptr));
    EXPECT_EQ(archive->hash(), Repository::create("ARCHIVE")->hash());
    auto copy = archive->copy();
    EXPECT_NE(copy, archive);
    EXPECT_EQ(choicesOf({copy}), "ARCHIVE:0");
    EXPECT_TRUE(Repository::create("X")->enabled());
    EXPECT_THROW(Repository::create(), base::Exception);
}

// Writes a repository of another version under the class's own name.
class FutureRepository : public base::Object, public base::KeyedCoding {
public:
    std::string classNameForKeyedArchiver() const override { return "Repository"; }
    void encodeWithCoder(base::KeyedArchiver& coder) const override {
        // Name and flag are written just as a readable repository has them, which leaves the
        // version number 2 as the sole difference.
        coder.encodeInteger(2, "Repository.version");
        coder.encodeText("ARCHIVE", "name");
        coder.encodeBool(true, "enabled");
    }
};

// The first server is saved twice: the second save replaces its whole list, so ARCHIVE disappears
// and RESEARCH:0 remains, while MAIN:1 of the other server survives in the same file. Creating a
// new manager for each step makes the lists travel through that file. A server that was never
// saved reads as an empty list.
TEST(RepositoryPreferences, KeepsEachServersListAndRewritesOnlyTheOneSaved) {
    ScopedDocumentsDirectory documents;
    RepositoryPreferencesManager::create(kFirstServer)->saveRepositories(repositories({{"ARCHIVE", false}, {"RESEARCH", true}}));
    RepositoryPreferencesManager::create(kSecondServer)->saveRepositories(repositories({{"MAIN", true}}));
    RepositoryPreferencesManager::create(kFirstServer)->saveRepositories(repositories({{"RESEARCH", false}}));

    EXPECT_EQ(choicesOf(RepositoryPreferencesManager::create(kFirstServer)->loadRepositories()), "RESEARCH:0");
    EXPECT_EQ(choicesOf(RepositoryPreferencesManager::create(kSecondServer)->loadRepositories()), "MAIN:1");
    EXPECT_TRUE(RepositoryPreferencesManager::create(*net::URL::parse("http://third.invalid"))->loadRepositories().empty());
    EXPECT_EQ(documents.fileNames(), std::vector<std::string>{RepositoryPreferencesFileName});
    EXPECT_EQ(RepositoryPreferencesManager::repositoryPreferencesPath(), documents.file(RepositoryPreferencesFileName));
}

// Without a server there is no key to file a list under, so saving does nothing and does not even
// create the file.
TEST(RepositoryPreferences, AManagerWithoutAServerHasNoList) {
    ScopedDocumentsDirectory documents;
    auto manager = RepositoryPreferencesManager::create(std::nullopt);
    manager->saveRepositories(repositories({{"ARCHIVE", true}}));
    EXPECT_TRUE(manager->loadRepositories().empty());
    EXPECT_FALSE(documents.exists(RepositoryPreferencesFileName));
}

// Whatever makes the file unreadable, the user gets an empty list instead of an exception, and the
// bytes are moved to a ".damaged" name unchanged. The original name is then free for the next
// save.
TEST(RepositoryPreferences, AnUnreadableFileIsLoggedKeptAsideAndReadAsEmpty) {
    base::Value future = std::make_shared<FutureRepository>();
    auto futureArchive = base::KeyedArchiver::archivedDataWithRootObject(base::Array{future});
    ASSERT_TRUE(futureArchive);
    std::string valid;
    {
        // This directory ends with the block, before the loop opens one of its own per case; what
        // outlives it is the text of a well-formed file, from which the truncated case cuts the
        // last seven bytes.
        ScopedDocumentsDirectory documents;
        RepositoryPreferencesManager::create(kFirstServer)->saveRepositories(repositories({{"ARCHIVE", true}}));
        valid = documents.contents(RepositoryPreferencesFileName);
    }
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", "not a property list"},
        {"truncated", valid.substr(0, valid.size() - 7)},
        {"newer repository", futureArchive->toString()},
        {"wrong root", base::KeyedArchiver::archivedDataWithRootObject(base::Value("text"))->toString()},
    };
    for (const auto& [what, contents] : cases) {
        SCOPED_TRACE(what);
        ScopedDocumentsDirectory documents;
        documents.write(RepositoryPreferencesFileName, contents);
        // The capture starts before the manager is created, because creation can already read the
        // file and log.
        LogCapture log;
        auto manager = RepositoryPreferencesManager::create(kFirstServer);
        EXPECT_TRUE(manager->loadRepositories().empty());
        EXPECT_TRUE(log.contains("ERROR Reading repository preferences file"));
        const std::string kept = documents.file(std::string(RepositoryPreferencesFileName) + ".damaged");
        EXPECT_TRUE(log.contains("INFO Kept the damaged file " + documents.file(RepositoryPreferencesFileName) + " as " + kept));
        EXPECT_FALSE(documents.exists(RepositoryPreferencesFileName));
        EXPECT_EQ(documents.contents(std::string(RepositoryPreferencesFileName) + ".damaged"), contents);
    }
}

// The first damaged file takes the name ".damaged"; the second finds that name occupied and
// becomes ".damaged-2", so neither overwrites the other. The save then starts a new file holding
// just the first server's list, and what was left of the second server's list is still in
// ".damaged".
TEST(RepositoryPreferences, SavingAfterADamagedFileLeavesTheOtherServersListsRecoverable) {
    ScopedDocumentsDirectory documents;
    RepositoryPreferencesManager::create(kSecondServer)->saveRepositories(repositories({{"MAIN", true}}));
    const std::string saved = documents.contents(RepositoryPreferencesFileName);
    const std::string name = RepositoryPreferencesFileName;
    documents.write(name, saved.substr(0, saved.size() - 7));
    // The manager is discarded at once; creating it is enough to read the file and move it aside.
    // Without this step the next write would replace the first damaged text before it was kept.
    RepositoryPreferencesManager::create(kFirstServer);
    documents.write(name, "second damage");
    RepositoryPreferencesManager::create(kFirstServer)->saveRepositories(repositories({{"ARCHIVE", false}}));

    EXPECT_EQ(choicesOf(RepositoryPreferencesManager::create(kFirstServer)->loadRepositories()), "ARCHIVE:0");
    EXPECT_EQ(documents.contents(name + ".damaged"), saved.substr(0, saved.size() - 7));
    EXPECT_EQ(documents.contents(name + ".damaged-2"), "second damage");
    EXPECT_EQ(documents.fileNames(), (std::vector<std::string>{name, name + ".damaged", name + ".damaged-2"}));
}

// A missing version entry is no error, unlike the version 2 above: name and flag are read as
// usual. The flag is false here, so a reader that fell back to the default of enabled would be
// noticed.
TEST(RepositoryPreferences, AnArchivedRepositoryWithoutAVersionIsReadAsTheFirst) {
    class Unversioned : public base::Object, public base::KeyedCoding {
    public:
        std::string classNameForKeyedArchiver() const override { return "Repository"; }
        void encodeWithCoder(base::KeyedArchiver& coder) const override {
            coder.encodeText("ARCHIVE", "name");
            coder.encodeBool(false, "enabled");
        }
    };
    auto data = base::KeyedArchiver::archivedDataWithRootObject(base::Array{std::make_shared<Unversioned>()});
    ASSERT_TRUE(data);
    auto read = base::KeyedUnarchiver::unarchiveObjectWithData(*data);
    ASSERT_TRUE(read && read->array() && read->array()->size() == 1);
    EXPECT_EQ(choicesOf({(*read->array())[0].objectAs<Repository>()}), "ARCHIVE:0");
}

class RepositoryMerge : public ::testing::Test {
protected:
    // The choices must be on disk before the list is built and asked to load, since the tests
    // start from what it shows after this query.
    void SetUp() override {
        RepositoryPreferencesManager::create(kFirstServer)->saveRepositories(
            repositories({{"ARCHIVE", false}, {"OLD", true}, {"RESEARCH", true}}));
        list = RepositoryList::create(RepositoryPreferencesManager::create(kFirstServer));
        list->queryServerForRepositories();  // no operation service answers here: the saved list shows
    }
    // Reads through a new manager, so it reports what reached the file and not what the list holds
    // in memory.
    std::string saved() const { return choicesOf(RepositoryPreferencesManager::create(kFirstServer)->loadRepositories()); }

    // Declared before the list and therefore destroyed after it, so the directory exists for as
    // long as the list does.
    ScopedDocumentsDirectory documents;
    RepositoryList::Ref list;
};

// Traced by name: RESEARCH was saved as 1 and stays 1 though the server sends 0; ARCHIVE was saved
// as 0 and stays 0 though the server sends 1. NEW and the lower-case archive have no saved
// namesake and keep the server's 0 and 1. OLD is dropped.
TEST_F(RepositoryMerge, TheServersListKeepsTheSavedChoicesOfItsNamesakes) {
    EXPECT_EQ(choicesOf(list->allRepositories()), "ARCHIVE:0,OLD:1,RESEARCH:1");
    // The server's order; a repository the saved list does not know keeps the server's choice; one it no longer
    // lists goes; names differ by letter case.
    list->processOperationResult(
        answerWith(repositories({{"NEW", false}, {"RESEARCH", false}, {"archive", true}, {"ARCHIVE", true}})));
    EXPECT_EQ(choicesOf(list->allRepositories()), "NEW:0,RESEARCH:1,archive:1,ARCHIVE:0");
    // No save was called: taking the answer writes the merged list to the file by itself.
    EXPECT_EQ(saved(), "NEW:0,RESEARCH:1,archive:1,ARCHIVE:0");
    EXPECT_EQ(list->enabledRepositoryList(), "RESEARCH,archive");
}

TEST_F(RepositoryMerge, AnEmptyAnswerLeavesTheSavedChoicesAlone) {
    LogCapture log;
    list->processOperationResult(answerWith({}));
    // A result without the list entry is treated like an empty list. Under the merge rule either
    // would otherwise remove all three saved names.
    list->processOperationResult({});
    EXPECT_EQ(choicesOf(list->allRepositories()), "ARCHIVE:0,OLD:1,RESEARCH:1");
    EXPECT_EQ(saved(), "ARCHIVE:0,OLD:1,RESEARCH:1");
}

// Were the answer taken, the merge would drop the three saved names and leave STALE alone, so the
// unchanged list proves that it was ignored.
TEST_F(RepositoryMerge, OnlyTheAnswerToTheLatestRequestIsTaken) {
    // The list asked nobody (no generation); answers that carry another request's generation are older ones.
    list->processOperationResult(
        base::Dictionary{{RepositoryListResultKey, base::Array{Repository::create("STALE")}}, {OperationGenerationKey, 999999999}});
    EXPECT_EQ(choicesOf(list->allRepositories()), "ARCHIVE:0,OLD:1,RESEARCH:1");
}

// With no repository enabled the parameter is left out altogether instead of being sent empty,
// which the comparison of the whole dictionary shows. Once both are enabled, their names are
// joined by a comma in list order.
TEST(RepositorySearchParameter, JoinsTheEnabledNamesInListOrder) {
    ScopedDocumentsDirectory documents;
    auto list = RepositoryList::create(RepositoryPreferencesManager::create(kFirstServer));
    list->processOperationResult(answerWith(repositories({{"A", false}, {"B", false}})));
    base::Dictionary parameters{{"PatientName", "Doe"}};
    list->updateParametersWithRepositoryList(parameters);
    EXPECT_EQ(list->enabledRepositoryList(), "");
    EXPECT_EQ(parameters, (base::Dictionary{{"PatientName", "Doe"}}));

    // The list hands out its own repositories, not copies, so switching one here changes what the
    // next search sends.
    list->allRepositories()[0]->setEnabled(true);
    list->allRepositories()[1]->setEnabled(true);
    list->updateParametersWithRepositoryList(parameters);
    EXPECT_EQ(parameters[DicomRepositoryParameterKey].textValue(), "A,B");
    EXPECT_EQ(list->enabledRepositories().size(), 2u);

    // Switching a flag through the repository does not go through the list, so the choices are
    // written by an explicit save.
    list->save();
    EXPECT_EQ(choicesOf(RepositoryPreferencesManager::create(kFirstServer)->loadRepositories()), "A:1,B:1");
    list->resetList();
    EXPECT_TRUE(list->allRepositories().empty());
}

}  // namespace
