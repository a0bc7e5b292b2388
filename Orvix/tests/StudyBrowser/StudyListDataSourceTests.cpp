/*
 * Exercises the list of studies, exams and folders directly, calling its load methods where the
 * controller's tests post notifications. Section 0 shows what is loaded, section 1 the current
 * results, which are either the search results or the related studies, and section 2 the loaded
 * entries that are not folders. An entry moves to section 0 when the start of a load finds its key
 * in a list and an end with the same key follows. Closing it returns it to the current results if
 * it matched them, and otherwise drops it. The remaining tests cover titles, change notifications
 * and sorting over mixed lists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Orvix/Configuration/AppConfiguration.h"
#include "Orvix/Models/Exam.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Study.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "platform/base/NotificationCenter.h"
#include "support/ScopedAppBundle.h"

using namespace orvix;

namespace {

using Item = StudyListDataSource::Item;
using Studies = std::vector<std::shared_ptr<Study>>;
using Folders = std::vector<std::shared_ptr<Folder>>;

// The default date is the same for all, so a test that sorts by date has to give its own.
std::shared_ptr<Study> study(const std::string& uid, const std::string& name, const std::string& date = "20240101") {
    auto s = Study::create();
    s->setRepositoryName("ARCHIVE");
    s->setStudyInstanceUID(uid);
    s->setPatientName(name);
    s->setStudyDate(date);
    return s;
}

// Mirrors study() for folders, with the folder UUID in place of the study UID.
std::shared_ptr<Folder> folder(const std::string& uuid, const std::string& name, const std::string& date = "20240101") {
    auto f = Folder::create();
    f->setRepositoryName("ARCHIVE");
    f->setFolderUUID(uuid);
    f->setPatientName(name);
    f->setStudyDate(date);
    return f;
}

// The patient names of a list, in order.
std::vector<std::string> names(const StudyListDataSource::ItemList& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(StudySortDescriptor::valueForKey(*item, "patientName").value_or("(none)"));
    return out;
}

// Reads the rows through countForSection and objectAtIndexPath, as a table would, so the tests
// also check that both agree. A count larger than the rows available would dereference null here.
std::vector<std::string> section(const StudyListDataSource& source, long number) {
    std::vector<std::string> out;
    for (long row = 0; row < source.countForSection(number); ++row)
        out.push_back(StudySortDescriptor::valueForKey(*source.objectAtIndexPath(ui::IndexPath::forRow(row, number)),
                                                       "patientName")
                          .value_or("(none)"));
    return out;
}

// The first flag asks for ascending order, the second for ignoring case.
const std::vector<StudySortDescriptor> kByName = {{"patientName", true, true}};

// Starts each test with an empty source and four studies whose names are in alphabetical order, so
// an expected order can be read off the names.
class StudyListDataSourceTest : public ::testing::Test {
protected:
    void SetUp() override { groupByExam(false); }
    void TearDown() override { AppConfiguration::setSharedAppConfiguration(nullptr); }
    void groupByExam(bool on) {
        auto configuration = AppConfiguration::create();
        if (on) configuration->setFeatures({AppFeatureGroupByExam});
        AppConfiguration::setSharedAppConfiguration(configuration);
    }
    // One complete load: the start looks the key up and remembers the entry, the end with the same
    // key moves it to section 0. Tests of incomplete loads call the two methods themselves.
    void load(const Item& item) {
        source->loadingStudyWithIdentifier(item->getIdentifierKey());
        source->loadedStudyWithIdentifier(item->getIdentifierKey());
    }

    orvixtest::ScopedAppBundle bundle;
    StudyListDataSource::Ref source = StudyListDataSource::create();
    std::shared_ptr<Study> adams = study("1.1", "ADAMS^A");
    std::shared_ptr<Study> baker = study("1.2", "BAKER^B");
    std::shared_ptr<Study> clark = study("1.3", "CLARK^C");
    std::shared_ptr<Study> davis = study("1.4", "DAVIS^D");
};

TEST_F(StudyListDataSourceTest, ALoadedStudyFoundAgainShowsOnlyAsLoadedAndReturnsSortedWhenClosed) {
    // Given out of order on purpose, so the sorted sections below cannot come from the input
    // order.
    source->setSearchResultsFromStudies({clark, adams, baker}, {});
    source->sortUsingDescriptors(kByName);
    load(baker);
    EXPECT_EQ(section(*source, 0), std::vector<std::string>{"BAKER^B"});
    EXPECT_EQ(section(*source, 1), (std::vector<std::string>{"ADAMS^A", "CLARK^C"}));
    EXPECT_TRUE(source->isStudyLoaded(*baker));

    // A new search that finds the loaded study again: section 0 only.
    source->setSearchResultsFromStudies({davis, baker, clark}, {});
    source->sortUsingDescriptors(kByName);
    // Baker was in the new results too, but is held back from section 1 because it is already
    // loaded.
    EXPECT_EQ(section(*source, 1), (std::vector<std::string>{"CLARK^C", "DAVIS^D"}));
    // The held-back study is remembered as a match of the new search; this is what lets closing it
    // put it back into the results.
    EXPECT_EQ(source->loadedStudiesMatchingSearchCriteria().size(), 1u);

    source->unLoadStudyAtIndexPath(ui::IndexPath::forRow(0, 0));
    EXPECT_EQ(source->countForSection(0), 0);
    // Baker returns to its sorted place at the front, not to the end, because the source keeps its
    // criteria and applies them on the way back.
    EXPECT_EQ(section(*source, 1), (std::vector<std::string>{"BAKER^B", "CLARK^C", "DAVIS^D"}));
    EXPECT_FALSE(source->isStudyLoaded(*baker));
    EXPECT_TRUE(source->loadedKeys().empty());
}

TEST_F(StudyListDataSourceTest, ClosingAStudyReturnsItOnlyWhereItMatched) {
    source->setSearchResultsFromStudies({adams, baker}, {});
    source->setRelatedStudiesFromStudies({clark, davis}, {});

    // Loaded from the related studies while they were current; closed after switching back to the search.
    source->setResultsListType(StudyListDataSource::RelatedStudiesList);
    load(clark);
    source->setResultsListType(StudyListDataSource::SearchResultsList);
    // The path is looked up before unloading, as rows in section 0 shift when studies come and go.
    source->unLoadStudyAtIndexPath(source->indexPathForLoadedStudy(*clark));
    // Clark came from the related studies but matched the list that was current when it was
    // loaded. Closing puts it into the list that is current now, so the search results grow from
    // two to three. No criteria are set, so it goes to the end.
    EXPECT_EQ(names(source->searchResults()), (std::vector<std::string>{"ADAMS^A", "BAKER^B", "CLARK^C"}));
    EXPECT_EQ(names(source->relatedStudies()), std::vector<std::string>{"DAVIS^D"});

    // Opened from the related studies while the search results were current: found there, loaded, but it never
    // matched the current results, so closing it leaves every list.
    load(davis);
    EXPECT_EQ(section(*source, 0), std::vector<std::string>{"DAVIS^D"});
    // Loading takes a study out of the list it was found in, even when that list is not the
    // current one.
    EXPECT_TRUE(source->relatedStudies().empty());
    EXPECT_TRUE(source->loadedStudiesMatchingSearchCriteria().empty());
    source->unLoadStudyAtIndexPath(ui::IndexPath::forRow(0, 0));
    EXPECT_EQ(source->countForSection(0), 0);
    EXPECT_EQ(source->searchResults().size(), 3u);
    EXPECT_TRUE(source->relatedStudies().empty());
}

TEST_F(StudyListDataSourceTest, LoadsThatMoveNothing) {
    source->setSearchResultsFromStudies({adams, baker}, {});
    load(adams);
    // A second series of a loaded study: no loading study, so the end of its load moves nothing.
    source->loadingStudyWithIdentifier(adams->getIdentifierKey());
    // The start of a load finds no entry to move, since the study has already left the results.
    EXPECT_FALSE(source->loadingStudy());
    source->loadedStudyWithIdentifier(adams->getIdentifierKey());
    EXPECT_EQ(source->countForSection(0), 1);

    // An end without a start, and an end for another key than the one started.
    source->loadedStudyWithIdentifier(baker->getIdentifierKey());
    source->loadingStudyWithIdentifier(baker->getIdentifierKey());
    // The start was for baker, so an end with clark's key must not move either of them.
    source->loadedStudyWithIdentifier(clark->getIdentifierKey());
    EXPECT_EQ(section(*source, 0), std::vector<std::string>{"ADAMS^A"});
    EXPECT_EQ(section(*source, 1), std::vector<std::string>{"BAKER^B"});

    // A key no list holds.
    source->loadingStudyWithIdentifier(davis->getIdentifierKey());
    // A start with an unknown key leaves no loading study, whatever baker's unfinished start left
    // behind.
    EXPECT_FALSE(source->loadingStudy());
}

TEST_F(StudyListDataSourceTest, WithoutCriteriaALoadedStudyIsAppendedAtTheEnd) {
    source->setSearchResultsFromStudies({clark, adams, baker}, {});
    load(clark);
    load(adams);
    // The order is that of loading, clark before adams, although the names sort the other way
    // round.
    EXPECT_EQ(section(*source, 0), (std::vector<std::string>{"CLARK^C", "ADAMS^A"}));
}

TEST_F(StudyListDataSourceTest, SectionTwoListsLoadedStudiesAndExamsButNoFolders) {
    auto exam = Exam::create();
    exam->addStudy(study("2.1", "EXAM^E"));
    // Loads find their entry by key, so the exam gets a key of its own that differs from the
    // study's.
    exam->setHashedStudyKey("exam-key");
    auto documents = folder("f-1", "FOLDER^F");
    source->setSearchResultsFromStudies({adams, exam}, {documents});
    // Loaded first on purpose: the folder takes row 0 of section 0, so the rows of section 2 no
    // longer match those of section 0. Adams is row 1 in one and row 0 in the other.
    load(documents);
    load(adams);
    load(exam);
    EXPECT_EQ(source->countForSection(0), 3);
    EXPECT_EQ(source->countForSection(2), 2);
    EXPECT_EQ(section(*source, 2), (std::vector<std::string>{"ADAMS^A", "EXAM^E"}));
    EXPECT_EQ(source->loadedDicomStudies().size(), 2u);
    // Row 2 exists in section 0, which has three entries, but section 2 has two and ends at row 1.
    EXPECT_FALSE(source->objectAtIndexPath(ui::IndexPath::forRow(2, 2)));
}

TEST_F(StudyListDataSourceTest, PathsOutsideTheSectionsYieldNothing) {
    source->setSearchResultsFromStudies({adams}, {});
    load(adams);
    // Adams is loaded, so section 0 has one row and section 1 none. The paths are one row past the
    // end, a row in an empty section, a negative row and a section that does not exist.
    for (const auto& path : {ui::IndexPath::forRow(1, 0), ui::IndexPath::forRow(0, 1), ui::IndexPath::forRow(-1, 0),
                             ui::IndexPath::forRow(0, 3)})
        EXPECT_FALSE(source->objectAtIndexPath(path)) << ui::toString(path);
    EXPECT_FALSE(source->objectAtIndexPath(std::nullopt));
    EXPECT_EQ(source->countForSection(3), 0);
    EXPECT_EQ(source->countForSection(-1), 0);
    EXPECT_FALSE(source->indexPathForLoadedStudyIdentifier("no such key"));
    // The lookup by key also covers loaded studies, not just the results.
    EXPECT_EQ(source->studyWithIdentifier(adams->getIdentifierKey()), source->loadedStudies().front());
    EXPECT_FALSE(source->studyWithIdentifier("no such key"));
    // Section 2 answers counts and rows when asked, but is not included in this number.
    EXPECT_EQ(source->numberOfSections(), 2);
}

TEST_F(StudyListDataSourceTest, TitlesFollowTheListTypeAndTheExamFeature) {
    struct Case {
        bool exams;
        std::uint64_t type;
        // An empty optional stands for a section without a title.
        std::optional<std::string> loaded, results;
    };
    // Type 0 is the search results and 1 the related studies; 7 is neither. Grouping by exam
    // renames the loaded and the related titles but leaves "Search Results" as it is.
    const std::vector<Case> cases = {
        {false, 0, "Loaded Studies", "Search Results"}, {false, 1, "Loaded Studies", "Related Studies"},
        {true, 0, "Loaded Exams", "Search Results"},    {true, 1, "Loaded Exams", "Related Exams"},
        {false, 7, "Loaded Studies", std::nullopt},
    };
    for (const auto& c : cases) {
        // One source serves all cases, so the titles must follow the configuration in force when
        // they are asked for.
        groupByExam(c.exams);
        source->setResultsListType(c.type);
        EXPECT_EQ(source->titleForHeaderInSection(0), c.loaded) << c.exams << c.type;
        EXPECT_EQ(source->titleForHeaderInSection(1), c.results) << c.exams << c.type;
        EXPECT_FALSE(source->titleForHeaderInSection(2));
    }
    // An unsupported list type has no current list: nothing to count or show.
    source->setSearchResultsFromStudies({adams}, {});
    // The loop ended with type 7, which is still set: the search results hold a study, but no list
    // is current.
    EXPECT_FALSE(source->currentResultsList());
    EXPECT_EQ(source->countForSection(1), 0);
    EXPECT_FALSE(source->objectAtIndexPath(ui::IndexPath::forRow(0, 1)));
}

TEST_F(StudyListDataSourceTest, ReplacingEitherResultsListPostsTheChangeOnceItIsFilled) {
    struct Observer : base::Object {};
    auto observer = std::make_shared<Observer>();
    // Holds the size of section 1 at the moment of each post. This shows how many posts came and
    // also that the list was already filled when they did.
    std::vector<std::int64_t> countsSeen;
    base::NotificationCenter::defaultCenter()->addObserver(
        observer, StudyListDataSourceChangedNotification, source.get(),
        [&](const base::Notification& n) { countsSeen.push_back(static_cast<const StudyListDataSource&>(*n.object).countForSection(1)); });
    source->setSearchResultsFromStudies({adams, baker}, {folder("f-1", "FOLDER^F")});
    // Switching the list type posts nothing; otherwise the record would have an extra entry.
    source->setResultsListType(StudyListDataSource::RelatedStudiesList);
    source->setRelatedStudiesFromStudies({clark}, {});
    source->addSearchResultsFromStudies({davis}, {});  // adding alone posts nothing
    // The callback refers to local variables, so it has to be removed before they go out of scope.
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
    // Two studies and a folder give 3, the one related study gives 1.
    EXPECT_EQ(countsSeen, (std::vector<std::int64_t>{3, 1}));
}

// The browser's four orders over one list of studies, an exam and a folder: both kinds answer the same names.
TEST_F(StudyListDataSourceTest, SortingOrdersMixedListsAsOne) {
    // Differs from the next study in the case of its name and in its date, so comparisons ignoring
    // case have to fall through to later criteria.
    auto younger = study("3.1", "baker^b", "20240301");
    younger->setPatientID("P2");
    younger->setModalitiesInStudy("MR");
    younger->setStudyTime("080000");
    auto older = study("3.2", "BAKER^B", "20230301");
    older->setPatientID("P2");
    older->setModalitiesInStudy("CT");
    auto exam = Exam::create();
    // Name and date are not set on the exam itself; it answers them from this study.
    exam->addStudy(study("3.3", "ADAMS^A", "20240301"));
    exam->setPatientID("P3");
    exam->setModalitiesInStudy("US");
    exam->setStudyTime("090000");
    exam->setHashedStudyKey("exam-key");
    // Has neither modalities nor a study time, which tests where absent values go.
    auto documents = folder("f-9", "CLARK^C", "20220101");
    documents->setPatientID("P1");
    auto unnamed = study("3.4", "", "20240301");
    // Takes the empty name away again, so the study has no name at all rather than an empty one.
    unnamed->setPatientName(std::nullopt);
    unnamed->setPatientID("P4");

    using D = StudySortDescriptor;
    // Name and ID ascend while date and time descend, so the latest study of a patient comes
    // first.
    const std::vector<D> byName = {D("patientName", true, true), D("patientID", true), D("studyDate", false),
                                   D("studyTime", false), D("modalitiesInStudy", true, true)};
    // Younger and older share P2 and tie on the name, so the descending date puts younger, from
    // 2024, before older, from 2023.
    const std::vector<D> byID = {D("patientID", true), D("patientName", true, true), D("studyDate", false),
                                 D("studyTime", false), D("modalitiesInStudy", true, true)};
    // Three entries share 20240301, so the time decides: unnamed has none and leads, then younger
    // at 080000 and exam at 090000.
    const std::vector<D> byDate = {D("studyDate", true), D("studyTime", true), D("patientName", true, true),
                                   D("patientID", true), D("modalitiesInStudy", true, true)};
    const std::vector<D> byModality = {D("modalitiesInStudy", true, true), D("patientName", true, true),
                                       D("patientID", true), D("studyDate", true), D("studyTime", true)};
    struct Case {
        const char* name;
        std::vector<D> criteria;
        std::vector<Item> expected;
    };
    const std::vector<Case> cases = {
        // Absent name first; "baker" and "BAKER" tie without case, so the later date leads.
        {"name", byName, {unnamed, exam, younger, older, documents}},
        {"id", byID, {documents, younger, older, exam, unnamed}},
        {"date", byDate, {documents, older, unnamed, younger, exam}},
        // Without modalities first (the one without a name before the folder); then CT, MR, US.
        {"modality", byModality, {unnamed, documents, older, younger, exam}},
    };
    for (const auto& c : cases) {
        // Refilled for each case, so no order is inherited from the case before. The exam is added
        // in a second step and must still be sorted in among the others.
        source->setSearchResultsFromStudies({younger, older, unnamed}, {documents});
        source->addSearchResultsFromStudies({exam}, {});
        source->sortUsingDescriptors(c.criteria);
        // Compares the entries themselves, not their names, because two of them differ just in
        // case.
        EXPECT_EQ(source->searchResults(), c.expected) << c.name;
        EXPECT_EQ(source->sortDescriptors(), c.criteria) << c.name;
    }
    // A name nobody answers keeps the given order; related studies sort alone and keep no criteria.
    source->setSearchResultsFromStudies({younger, older}, {documents});
    source->sortUsingDescriptors({D("noSuchField", true)});
    // All entries tie on an unknown name, so this also requires a sort that keeps the order of
    // equal entries.
    EXPECT_EQ(source->searchResults(), (std::vector<Item>{younger, older, documents}));
    source->setRelatedStudiesFromStudies({younger, older}, {documents});
    source->sortRelatedStudiesUsingDescriptors(byDate);
    EXPECT_EQ(source->relatedStudies(), (std::vector<Item>{documents, older, younger}));
    // The search criteria are still the last ones set; sorting the related studies by date did not
    // replace them.
    EXPECT_EQ(source->sortDescriptors()->front().key(), "noSuchField");
}

// Ignoring case holds beyond ASCII: "MÜLLER" and "müller" tie, so the next criterion orders them, and an
// unaccented name sorts before the accented one.
TEST_F(StudyListDataSourceTest, IgnoringCaseFoldsEveryLetter) {
    // The bytes are the UTF-8 forms of the two letters. A hex escape runs on as long as hex digits
    // follow; L is none, so it ends where it should.
    auto upper = study("4.1", "M\xC3\x9CLLER, ANNA", "20240101");
    auto lower = study("4.2", "m\xC3\xBCller, anna", "20240301");
    // Its date lies between the other two, so if the date decided its place it would come out in
    // the middle.
    auto plain = study("4.3", "MUELLER, ANNA", "20240201");
    using D = StudySortDescriptor;
    source->setSearchResultsFromStudies({upper, lower, plain}, {});
    source->sortUsingDescriptors({D("patientName", true, true), D("studyDate", false)});
    EXPECT_EQ(source->searchResults(), (std::vector<Item>{plain, lower, upper}));
    // Reversing just the date swaps the two accented names and leaves the plain one first, which
    // shows that they tie on the name and are not merely kept in their earlier order.
    source->sortUsingDescriptors({D("patientName", true, true), D("studyDate", true)});
    EXPECT_EQ(source->searchResults(), (std::vector<Item>{plain, upper, lower}));
}

}  // namespace
