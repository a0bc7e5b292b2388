/*
 * Drives the study data controller through the default notification center and checks where its
 * studies end up. A started post followed by a complete post moves a study from the results
 * section of the controller's list to the loaded section, and unloading it moves it back. The
 * first tests build studies by hand and post the load parameters themselves; the last one gets its
 * studies and series through a query controller, whose delegate callbacks fill the list and the
 * content managers. Exam grouping comes from the shared app configuration, so it has to be set
 * before the controller under test does its work.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Orvix/Configuration/Utilities.h"
#include "Orvix/Models/Exam.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/StudyExamGroupingUtil.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "Orvix/StudyBrowser/PatientQueryController.h"
#include "Orvix/StudyBrowser/SRSeriesDataSource.h"
#include "StudyBrowser/StudyBrowserTestSupport.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "platform/base/NotificationCenter.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;

// Takes the parameters before the object, the reverse of postNotification, so that callers without
// an object can leave it out.
void post(const char* name, base::Dictionary params, std::shared_ptr<base::Object> object = nullptr) {
    base::NotificationCenter::defaultCenter()->postNotification(name, std::move(object), std::move(params));
}

// Counts the list notifications of one data source.
class ChangeCounter {
public:
    // Registers for posts of this one source, so other lists alive in the same test are not
    // counted. The callback captures this, so the counter must stay at one address until its
    // destructor has removed the registration.
    explicit ChangeCounter(const StudyListDataSource::Ref& source) : _observer(std::make_shared<Observer>()) {
        base::NotificationCenter::defaultCenter()->addObserver(_observer, StudyListDataSourceChangedNotification,
                                                               source.get(), [this](const auto&) { ++count; });
    }
    // The members are still alive while the destructor body runs, so the pointer passed here is
    // the one that was registered.
    ~ChangeCounter() { base::NotificationCenter::defaultCenter()->removeObserver(_observer.get()); }
    int count = 0;

private:
    // Has no content: the registration just needs an object of its own by which it can be removed
    // again.
    struct Observer : base::Object {};
    std::shared_ptr<Observer> _observer;
};

// Gives each test a controller with an empty list and with exam grouping off. Tests that need
// grouping switch it and then create a controller of their own.
class StudyDataControllerTest : public ::testing::Test {
protected:
    // Runs after the members below have been constructed, so controller and list already exist
    // when this configuration is installed.
    void SetUp() override { groupByExam(false); }
    // The configuration is shared, so without this the next test would start with the one left
    // here.
    void TearDown() override { AppConfiguration::setSharedAppConfiguration(nullptr); }
    // Installs a fresh configuration on each call, so switching off needs no removal of the
    // feature: the new one simply never gets it.
    void groupByExam(bool on) {
        auto configuration = AppConfiguration::create();
        if (on) configuration->setFeatures({AppFeatureGroupByExam});
        AppConfiguration::setSharedAppConfiguration(configuration);
    }
    // Repository and patient are the same for all studies made here; just the study UID and the
    // accession number tell them apart.
    static std::shared_ptr<Study> study(const std::string& uid, const std::string& accession) {
        auto s = Study::create();
        s->setRepositoryName("ARCHIVE");
        s->setPatientID("RS1001");
        s->setAccessionNumber(accession);
        s->setStudyInstanceUID(uid);
        return s;
    }
    // Dereferences every optional field, so the study must have all four set, as those from
    // study() do.
    static base::Dictionary loadParams(const Study& s, const std::string& series) {
        return {{"StudyInstanceUID", *s.studyInstanceUID()}, {"SeriesInstanceUID", series},
                {"DicomRepository", *s.repositoryName()},  {"AccessionNumber", *s.accessionNumber()},
                {"PatientID", *s.patientID()}};
    }

    ScopedAppBundle bundle;
    // Declared before list, because members are initialised in this order and list is taken from
    // the controller.
    StudyDataController::Ref controller = StudyDataController::create();
    StudyListDataSource::Ref list = controller->studyListDataSource();
};

TEST_F(StudyDataControllerTest, OneContentManagerPerKey) {
    auto first = controller->studyContentManagerForKey("k1");
    EXPECT_EQ(controller->studyContentManagerForKey("k1"), first);
    auto other = controller->studyContentManagerForKey("k2");
    EXPECT_NE(other, first);
    // Asking twice for "k1" added one entry and "k2" the second.
    EXPECT_EQ(controller->studyContentManagers().size(), 2u);
    auto s = study("1.1", "A1");
    // Looking up by study is a shortcut for looking up by its hashed key, so both ways share one
    // manager.
    EXPECT_EQ(controller->studyContentManagerForStudy(*s), controller->studyContentManagerForKey(s->hashedStudyKey()));
    EXPECT_TRUE(std::dynamic_pointer_cast<SRSeriesDataSource>(first->seriesDataSource()));
    EXPECT_EQ(first->numberOfSections(), 4);
    EXPECT_EQ(first->titleForHeaderInSection(0), "");
    EXPECT_FALSE(first->objectAtIndexPath(std::nullopt));
}

// Runs the same load and close once with plain studies and once with exams. The local controller
// and list hide the fixture's members of the same names.
TEST_F(StudyDataControllerTest, TheViewersLoadNotificationsMoveStudies) {
    for (bool exams : {false, true}) {
        groupByExam(exams);
        // Created after the grouping is switched, so the whole life of this controller falls under
        // one setting.
        auto controller = StudyDataController::create();
        auto list = controller->studyListDataSource();
        // The first two share an accession number and the third has another, which gives the
        // grouping something to join.
        auto a = study("1.1", "ACC1"), b = study("1.2", "ACC1"), c = study("1.3", "ACC2");
        std::vector<std::shared_ptr<Study>> results = {a, b, c};
        if (exams) {
            auto grouped = StudyExamGroupingUtil::examsFromStudyList(results);
            // An exam is also a study, so the exams fit into the same vector and take the place of
            // the plain studies.
            results.assign(grouped.begin(), grouped.end());
        }
        list->setSearchResultsFromStudies(results, {});
        // Measured rather than written as a number, because grouping can change how many entries
        // the same three studies give.
        const auto before = list->countForSection(1);

        // Loading a series of the second study: with exam grouping its key is the exam's.
        post(ImagingDataLoadStartedNotification, loadParams(*b, "s1"));
        EXPECT_EQ(list->countForSection(0), 0) << "only started";
        // The complete post names the same study as the started one. Its object does not decide
        // the outcome: the browsing test at the end posts without one and the study moves too.
        post(ImagingDataLoadCompleteNotification, loadParams(*b, "s1"), controller);
        ASSERT_EQ(list->countForSection(0), 1) << exams;
        EXPECT_EQ(list->countForSection(1), before - 1);
        // Ties the two ways of making a key together: the one computed from the load parameters
        // must equal the one the listed entry reports, or the notifications could not find it.
        EXPECT_EQ(list->loadedStudies().front()->getIdentifierKey(), Utilities::identifierForStudyParams(loadParams(*b, "s1")));
        EXPECT_EQ(std::dynamic_pointer_cast<Exam>(list->loadedStudies().front()) != nullptr, exams);

        // A second series of the loaded study changes nothing.
        post(ImagingDataLoadStartedNotification, loadParams(*b, "s2"));
        // The study is already in section 0, so this pair must neither add a second row nor take
        // the first one away.
        post(ImagingDataLoadCompleteNotification, loadParams(*b, "s2"));
        EXPECT_EQ(list->countForSection(0), 1);

        list->unLoadStudyAtIndexPath(ui::IndexPath::forRow(0, 0));
        EXPECT_EQ(list->countForSection(1), before) << "closing puts it back";
    }
}

// A folder is keyed by repository and folder UUID alone, so its document loads find it, exam grouping or not.
TEST_F(StudyDataControllerTest, NonDicomLoadsAreKeyedByRepositoryAndFolder) {
    for (bool exams : {false, true}) {
        groupByExam(exams);
        auto controller = StudyDataController::create();
        auto list = controller->studyListDataSource();
        auto folder = Folder::create();
        folder->setRepositoryName("ARCHIVE");
        folder->setFolderUUID("f-1");
        folder->setPatientID("RS1002");
        folder->setAccessionNumber("ACC9");
        list->setSearchResultsFromStudies({}, {folder});

        auto document = NonDicomInstance::create();
        document->setRepositoryName("ARCHIVE");
        document->setFolderUUID("f-1");
        document->setPatientID("RS1002");
        document->setAccessionNumber("ACC9");
        // The started post carries the folder's UUID under the StudyInstanceUID name, and gives
        // neither patient nor accession number.
        post(ClientDataLoadStartedNotification, {{"ViewType", "ClientView"}, {"Url", "http://x/d"}, {"MimeType", "image/png"},
                                                 {"StudyInstanceUID", "f-1"}, {"DicomRepository", "ARCHIVE"}});
        // The end of the load has no parameters; it hands over the document as the posted object,
        // with the folder's repository and UUID set on it.
        post(ClientDataLoadCompleteNotification, {}, document);
        EXPECT_EQ(list->countForSection(0), 1) << exams;
        EXPECT_EQ(list->countForSection(2), 0) << "a folder is no DICOM study";
    }
}

TEST_F(StudyDataControllerTest, MarkingAStudyAsLoadedMovesItAndPostsTheChange) {
    auto a = study("1.1", "ACC1");
    list->setSearchResultsFromStudies({a}, {});
    // Created after the results are set, because setting them posts a change as well and would be
    // counted.
    ChangeCounter changes(list);
    // Needs no started post before it: the key alone moves the study. Both sections change, yet
    // one notification is expected for the whole move.
    controller->markStudyAsLoadedWithKey(a->hashedStudyKey());
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(list->countForSection(0), 1);
    EXPECT_EQ(list->countForSection(1), 0);

    // The controller stops listening when it goes.
    std::weak_ptr<StudyDataController> gone = controller;
    // The fixture still holds the list, so this also shows that neither the list nor the
    // notification center keeps the controller alive.
    controller.reset();
    EXPECT_TRUE(gone.expired());
    // A registration left behind would be called here for a controller that no longer exists.
    // Nothing is asserted; the post just has to return.
    post(ImagingDataLoadStartedNotification, loadParams(*a, "s"));
}

// The road the browser takes: sign in, search, open a study's content, and the load parameters the viewer sends
// for a stack of its series once the imaging session reports it.
class StudyBrowsingTest : public StudyBrowserTest, public PatientQueryControllerDelegate {
protected:
    void loadRelatedSearchResultsDidFinishWithStatus(std::uint64_t, const Studies&, const Folders&) override {}
    void loadSearchResultsDidFinishWithStatus(std::uint64_t status, const Studies& studies,
                                              const Folders& folders) override {
        // A failed answer still counts, so the test's wait ends at once rather than at its bound.
        if (status != 0) ++answers;
        // In a callback ASSERT leaves just the callback, not the test, so the failure has to be
        // counted before this line.
        ASSERT_EQ(status, 0u);
        // An answer without studies or without folders is taken as an empty list.
        data->studyListDataSource()->setSearchResultsFromStudies(studies.value_or(std::vector<std::shared_ptr<Study>>{}),
                                                                 folders.value_or(std::vector<std::shared_ptr<Folder>>{}));
        // Counted last, so a test that sees the new count also sees the filled list.
        ++answers;
    }
    void loadSeriesListDidFinishWithStatus(std::uint64_t status, const SeriesArray& series, const Documents& documents,
                                           const std::optional<std::string>& identifier) override {
        if (status != 0) ++answers;
        ASSERT_EQ(status, 0u);
        auto manager = data->studyContentManagerForKey(identifier.value_or(""));
        // Content from an earlier opening under the same key goes first, then the study and its
        // series are set.
        manager->clearAll();
        manager->setStudy(data->studyListDataSource()->studyWithIdentifier(identifier.value_or("")));
        manager->setSeriesFromArray(withModality(series.value_or(SeriesDataSource::SeriesList{}), "KO", false),
                                    documents.value_or(SeriesDataSource::DocumentList{}),
                                    [this](const std::optional<base::Error>& error) {
                                        EXPECT_FALSE(error);
                                        // This answer is counted when the manager reports that it
                                        // has taken the series, not when the series arrive, so the
                                        // wait covers both steps.
                                        ++answers;
                                    });
    }

    StudyDataController::Ref data = StudyDataController::create();
    // Tests wait for exact values: 1 after the search and 2 after the series list.
    int answers = 0;
};

TEST_F(StudyBrowsingTest, SignInSearchOpenAStudyAndGetItsLoadParameters) {
    // The test framework owns the fixture, so this pointer gets a deleter that does nothing; the
    // default one would delete the running test.
    auto self = std::shared_ptr<PatientQueryControllerDelegate>(this, [](PatientQueryControllerDelegate*) {});
    auto query = PatientQueryController::createWithServerSupportsNonDicomQueries(
        session->server()->versionCompatibility()->serverSupportsNonDicomQueries());
    query->setDelegate(self);
    query->loadSearchResults({{"PatientID", "RS1001"}});
    ASSERT_TRUE(pumpUntil([&] { return answers == 1; }));
    auto list = data->studyListDataSource();
    ASSERT_EQ(list->countForSection(1), 3);

    std::shared_ptr<Study> chest;
    // Picks the study by its UID instead of relying on the server's order. The cast gives null for
    // a folder, which the check below skips.
    for (long row = 0; row < 3; ++row) {
        auto s = std::dynamic_pointer_cast<Study>(list->objectAtIndexPath(ui::IndexPath::forRow(row, 1)));
        if (s && s->studyInstanceUID() == catalogue::kChestStudy) chest = s;
    }
    ASSERT_TRUE(chest);
    query->loadSeriesListForStudy(chest, true);
    ASSERT_TRUE(pumpUntil([&] { return answers == 2; }));
    // The callback filled the manager under the identifier it received; asking by study must lead
    // to that same manager.
    auto manager = data->studyContentManagerForStudy(*chest);
    EXPECT_EQ(manager->titleForHeaderInSection(0), "Structured Reports");
    EXPECT_EQ(manager->countForSection(1), 1);
    EXPECT_EQ(manager->countForSection(3), 3);
    auto axial = std::dynamic_pointer_cast<Series>(manager->objectAtIndexPath(ui::IndexPath::forRow(0, 3)));
    ASSERT_TRUE(axial);
    EXPECT_EQ(axial->seriesInstanceUID(), catalogue::kAxialSeries);

    // The imaging session loads the series: the study moves to the loaded section.
    const base::Dictionary load{{"StudyInstanceUID", *axial->studyInstanceUID()},
                                {"SeriesInstanceUID", *axial->seriesInstanceUID()},
                                {"DicomRepository", *axial->repositoryName()},
                                {"AccessionNumber", *axial->accessionNumber()},
                                {"PatientID", *axial->patientID()}};
    post(ImagingDataLoadStartedNotification, load);
    post(ImagingDataLoadCompleteNotification, load);
    EXPECT_EQ(list->indexPathForLoadedStudy(*chest), ui::IndexPath::forRow(0, 0));
    // One of the three results found by the search has moved to the loaded section.
    EXPECT_EQ(list->countForSection(1), 2);

    // Its stacks, as the server's study manager lists them, give the viewer's load parameters.
    std::ifstream file(std::string(ZT_TEST_FIXTURES) + "/viewer-state.xml");
    std::stringstream text;
    text << file.rdbuf();
    auto state = ZTXmlDocument::createWithData(text.str());
    ASSERT_TRUE(state);
    auto manager2 = StudyManager::create(*state->rootElement()->elementForName("StudyManager"));
    auto volumes = manager2->volumesForSeriesUID(*axial->seriesInstanceUID());
    ASSERT_TRUE(volumes && !volumes->empty());
    // The slice range includes both ends and counts from 0, so an end slice of 127 means a volume
    // 128 slices deep.
    EXPECT_EQ(Utilities::createLoadParamsForVolume(*volumes->front(), 0, volumes->front()->depth() - 1),
              (base::Dictionary{{"startSlice", "0"}, {"endSlice", "127"}, {"volumeName", "axial-1"},
                                {"SeriesInstanceUID", catalogue::kAxialSeries}}));

    // Closing the study puts it back among the results.
    list->unLoadStudyAtIndexPath(ui::IndexPath::forRow(0, 0));
    EXPECT_EQ(list->countForSection(1), 3);
}

}  // namespace
