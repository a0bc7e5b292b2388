// The draft store on real files: a draft is offered back only to the owner its file records (whatever the file's
// name says), a draft older than thirty days is gone, on load and at the application's start, a doubted draft keeps
// when its doubt arose, and a draft's claim is had by one holder at a time, across programs, and let go however the
// holder's program ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Orvix/Dictation/DictationDraftStore.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "support/ScopedDocumentsDirectory.h"

using namespace orvix;

namespace orvixtest {
namespace {

using Json = nlohmann::json;

const std::string kUser = "reader@example.org";
const std::string kServer = "http://127.0.0.1:8042";
const std::string kStudy = "2.25.31415926535.1.1";
constexpr double kDay = 24 * 60 * 60;

DictationDraft janeDoesDraft(std::string user = kUser, std::string server = kServer, std::string study = kStudy) {
    DictationDraft draft{std::move(user), std::move(server), std::move(study), "DOE^JANE", "Cough", "Lungs are clear",
                         "No acute finding"};
    return draft;
}

class DictationDraftStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // From the real time on, so that a file's own time reads the same on both clocks.
        clock->setNow(start);
        base::Clock::install(clock);
    }
    void TearDown() override { base::Clock::install(nullptr); }
    // A file under the name of one owner that records the given owner.
    static void writeFile(const std::string& path, const DictationDraft& recorded, std::optional<double> keptAt) {
        std::filesystem::create_directories(DictationDraftStore::directory());
        Json object = {{"user", recorded.user}, {"server", recorded.server}, {"studyInstanceUID", recorded.studyInstanceUID},
                       {"findings", *recorded.findings}};
        if (keptAt) object["keptAt"] = *keptAt;
        std::ofstream(path) << object.dump();
    }

    ScopedDocumentsDirectory documents;
    std::shared_ptr<base::VirtualClock> clock = base::VirtualClock::create();
    const base::Date start = base::Clock::real()->now();
};

// What decides is the owner recorded inside the file: a file that another user's, server's or study's draft was
// copied or renamed onto is not offered, nor one that records no owner at all.
TEST_F(DictationDraftStoreTest, OnlyTheOwnerTheFileRecordsIsOfferedItsDraft) {
    struct Case {
        const char* name;
        DictationDraft recorded;
        bool offered;
    };
    const Case cases[] = {
        {"its own owner", janeDoesDraft(), true},
        {"another user", janeDoesDraft("someone-else"), false},
        {"another server", janeDoesDraft(kUser, "http://127.0.0.1:9999"), false},
        {"another study", janeDoesDraft(kUser, kServer, "2.25.27182818284.1.1"), false},
        {"no user recorded", janeDoesDraft(""), false},
    };
    const std::string path = DictationDraftStore::pathFor(kUser, kServer, kStudy);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.recorded, clock->now().timeIntervalSince1970);
        const auto loaded = DictationDraftStore::load(kUser, kServer, kStudy);
        EXPECT_EQ(loaded.has_value(), c.offered);
        if (loaded) {
            EXPECT_EQ(loaded->findings, std::optional<std::string>("Lungs are clear"));
        }
    }
    // A draft saved for another owner lies under another name: the reader asking finds nothing.
    ASSERT_TRUE(DictationDraftStore::save(janeDoesDraft("someone-else")));
    std::filesystem::remove(path);
    EXPECT_FALSE(DictationDraftStore::load(kUser, kServer, kStudy));
    EXPECT_TRUE(DictationDraftStore::load("someone-else", kServer, kStudy));
}

TEST_F(DictationDraftStoreTest, ADraftKeepsItsDoubtAndLivesThirtyDaysFromItsLastKeeping) {
    DictationDraft draft = janeDoesDraft();
    draft.mayHaveBeenSaved = true;
    ASSERT_TRUE(DictationDraftStore::save(draft));
    const std::string path = DictationDraftStore::pathFor(kUser, kServer, kStudy);
    clock->advance(29 * kDay);
    auto loaded = DictationDraftStore::load(kUser, kServer, kStudy);
    ASSERT_TRUE(loaded) << "29 days old";
    EXPECT_TRUE(loaded->mayHaveBeenSaved);
    EXPECT_DOUBLE_EQ(loaded->keptAt, start.timeIntervalSince1970);
    // Kept again: the thirty days start again.
    ASSERT_TRUE(DictationDraftStore::save(*loaded));
    clock->advance(29 * kDay);
    EXPECT_TRUE(DictationDraftStore::load(kUser, kServer, kStudy)) << "29 days after its last keeping";
    clock->advance(2 * kDay);
    EXPECT_FALSE(DictationDraftStore::load(kUser, kServer, kStudy)) << "31 days";
    EXPECT_FALSE(std::filesystem::exists(path)) << "removed, not only passed over";
}

// At start every expired draft goes, whoever's it is; the others, and files that are no drafts, stay.
TEST_F(DictationDraftStoreTest, RemovingTheExpiredKeepsTheYoungerDrafts) {
    ASSERT_TRUE(DictationDraftStore::save(janeDoesDraft("first-reader")));
    clock->advance(20 * kDay);
    ASSERT_TRUE(DictationDraftStore::save(janeDoesDraft("second-reader")));
    // A draft written before drafts recorded their time: the file's own time tells its age.
    const std::string untimed = DictationDraftStore::pathFor("third-reader", kServer, kStudy);
    writeFile(untimed, janeDoesDraft("third-reader"), std::nullopt);
    std::filesystem::last_write_time(untimed, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 40));
    const std::string other = DictationDraftStore::directory() + "/notes.txt";
    std::ofstream(other) << "not a draft";
    clock->advance(11 * kDay);

    DictationDraftStore::removeExpired();
    EXPECT_FALSE(std::filesystem::exists(DictationDraftStore::pathFor("first-reader", kServer, kStudy))) << "31 days";
    EXPECT_TRUE(std::filesystem::exists(DictationDraftStore::pathFor("second-reader", kServer, kStudy))) << "11 days";
    EXPECT_FALSE(std::filesystem::exists(untimed)) << "its file is 40 days old";
    EXPECT_TRUE(std::filesystem::exists(other));
}

// The doubt's time is kept with the draft; a draft in doubt kept before drafts recorded it reads its last keeping,
// when the doubt had arisen at the latest; a draft not in doubt has none.
TEST_F(DictationDraftStoreTest, ADoubtedDraftKeepsWhenItsDoubtArose) {
    const std::string path = DictationDraftStore::pathFor(kUser, kServer, kStudy);
    DictationDraft doubted = janeDoesDraft();
    doubted.mayHaveBeenSaved = true;
    doubted.doubtedAt = start.timeIntervalSince1970 - 5;
    ASSERT_TRUE(DictationDraftStore::save(doubted));
    clock->advance(20);
    auto loaded = DictationDraftStore::load(kUser, kServer, kStudy);
    ASSERT_TRUE(loaded);
    EXPECT_DOUBLE_EQ(loaded->doubtedAt, start.timeIntervalSince1970 - 5);
    // Kept again later (typed into): the doubt is as old as it was.
    ASSERT_TRUE(DictationDraftStore::save(*loaded));
    loaded = DictationDraftStore::load(kUser, kServer, kStudy);
    ASSERT_TRUE(loaded);
    EXPECT_DOUBLE_EQ(loaded->doubtedAt, start.timeIntervalSince1970 - 5);
    EXPECT_DOUBLE_EQ(loaded->keptAt, start.timeIntervalSince1970 + 20);

    Json older = Json::parse(base::readFile(path)->toString());
    older.erase("doubtedAt");
    std::ofstream(path) << older.dump();
    loaded = DictationDraftStore::load(kUser, kServer, kStudy);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->mayHaveBeenSaved);
    EXPECT_DOUBLE_EQ(loaded->doubtedAt, start.timeIntervalSince1970 + 20) << "an older draft: its last keeping";

    ASSERT_TRUE(DictationDraftStore::save(janeDoesDraft()));
    loaded = DictationDraftStore::load(kUser, kServer, kStudy);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->doubtedAt, 0);
    EXPECT_FALSE(Json::parse(base::readFile(path)->toString()).contains("doubtedAt"));
}

// Within one program, two claims on one draft are never had at once; a claim on another draft is another's. The
// claim files lie apart from the drafts, and go with the last claim once the draft has gone.
TEST_F(DictationDraftStoreTest, OneDraftIsClaimedByOneHolderAtATime) {
    ASSERT_TRUE(DictationDraftStore::save(janeDoesDraft()));
    auto first = DictationDraftClaim::take(kUser, kServer, kStudy);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isFor(kUser, kServer, kStudy));
    EXPECT_FALSE(DictationDraftClaim::take(kUser, kServer, kStudy)) << "held";
    EXPECT_TRUE(DictationDraftClaim::take("someone-else", kServer, kStudy)) << "another reader's draft";
    EXPECT_TRUE(DictationDraftClaim::take(kUser, kServer, "2.25.27182818284.1.1")) << "another study's draft";
    std::vector<std::string> drafts;
    for (const auto& entry : std::filesystem::directory_iterator(DictationDraftStore::directory()))
        drafts.push_back(entry.path().filename().string());
    EXPECT_EQ(drafts.size(), 1u) << "nothing but drafts among the drafts";

    first.reset();
    auto second = DictationDraftClaim::take(kUser, kServer, kStudy);
    ASSERT_TRUE(second) << "let go";
    const std::string lock = DictationDraftClaim::lockPathFor(DictationDraftStore::pathFor(kUser, kServer, kStudy));
    EXPECT_TRUE(std::filesystem::exists(lock));
    DictationDraftStore::remove(kUser, kServer, kStudy);
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(lock)) << "the draft has gone, and so has its claim file";
    EXPECT_TRUE(DictationDraftClaim::take(kUser, kServer, kStudy));

    // One left behind by a draft that went under another claim goes at start, unless it is held.
    std::ofstream(lock) << "";
    DictationDraftStore::removeExpired();
    EXPECT_FALSE(std::filesystem::exists(lock));
}

// Another program of the same reader (this test program run again, holding the claim until its input closes): what
// it holds is not had here, what is held here it does not get, and its claim goes when it is killed.
constexpr const char* kClaimHolder = "ORVIX_TEST_DRAFT_CLAIM_HOLDER";

class AnotherProgram {
public:
    explicit AnotherProgram(const std::string& dataDirectory) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
                             "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::vector<std::string> environment = {std::string(kClaimHolder) + "=" + dataDirectory};
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (posix_spawn(&_pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        _input = in[1];
        _output = ::fdopen(out[0], "r");
    }
    ~AnotherProgram() {
        if (_input >= 0) ::close(_input);
        reap();
        if (_output) std::fclose(_output);
    }
    // What it says of the claim ("claimed" or "refused"), once it has tried.
    std::string answer() {
        char line[512];
        while (_output && std::fgets(line, sizeof line, _output)) {
            std::string text(line);
            if (text.rfind("claim: ", 0) != 0) continue;  // the test framework's own lines
            text = text.substr(7);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            return text;
        }
        return "";
    }
    // As a crash ends it: nothing of its own runs.
    void kill() {
        if (_pid > 0) ::kill(_pid, SIGKILL);
        reap();
    }
    bool started() const { return _pid > 0; }

private:
    void reap() {
        if (_pid <= 0) return;
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
    }
    pid_t _pid = -1;
    int _input = -1;
    FILE* _output = nullptr;
};

TEST_F(DictationDraftStoreTest, ADraftClaimedByAnotherProgramIsNotHadHereUntilThatProgramEndsHoweverItEnds) {
    if (const char* holder = std::getenv(kClaimHolder)) {
        // The other program: claims, says so, and holds the claim until its input closes or it is killed.
        base::setUserDataDirectory(holder);
        auto claim = DictationDraftClaim::take(kUser, kServer, kStudy);
        std::printf("claim: %s\n", claim ? "claimed" : "refused");
        std::fflush(stdout);
        char byte;
        while (::read(0, &byte, 1) > 0) {
        }
        return;
    }
    ASSERT_TRUE(DictationDraftStore::save(janeDoesDraft()));
    {
        auto here = DictationDraftClaim::take(kUser, kServer, kStudy);
        ASSERT_TRUE(here);
        AnotherProgram other(documents.path());
        ASSERT_TRUE(other.started());
        EXPECT_EQ(other.answer(), "refused") << "held here";
    }
    AnotherProgram other(documents.path());
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.answer(), "claimed");
    EXPECT_FALSE(DictationDraftClaim::take(kUser, kServer, kStudy)) << "held by the other program";
    other.kill();
    EXPECT_TRUE(DictationDraftClaim::take(kUser, kServer, kStudy)) << "let go by the killed program";
}

}  // namespace
}  // namespace orvixtest
