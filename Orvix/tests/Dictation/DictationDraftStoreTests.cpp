// The draft store on real files: a draft is offered back only to the owner its file records (whatever the file's
// name says), and a draft older than thirty days is gone, on load and at the application's start.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Orvix/Dictation/DictationDraftStore.h"
#include "platform/base/Clock.h"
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

}  // namespace
}  // namespace orvixtest
