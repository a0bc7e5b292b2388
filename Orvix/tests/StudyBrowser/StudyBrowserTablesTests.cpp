// What the browser's lists show and send, row by row: the sort keys, study rows, content rows (series numbers,
// key-object texts and marks, thumbnails on and off), the key-object requests and answers, and image-stack rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvix/Models/PatientInfoFormatter.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Models/Volume.h"
#include "StudyBrowser/BrowserScreensTestSupport.h"
#include "Orvix/StudyBrowser/OrvixImageStacksViewController.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;
using catalogue::kAngioStudy;
using catalogue::kAxialSeries;
using catalogue::kChestStudy;

// Each test feeds hand-built models to the browser's screens and compares the cell texts, the list
// order or the requests that come out. study() and series() build those models in one repository,
// and series() files them under the chest study unless told otherwise. showItems() fills a content
// manager's data source, gives the manager to the content screen and refreshes the table.
// seriesRow() then reads the cells, so it needs a manager to be set first. Tests of requests count
// them before the step and compare afterwards.
std::shared_ptr<Study> study(const std::string& uid, const std::string& name, const std::string& id,
                             const std::string& date) {
    auto item = Study::create();
    item->setStudyInstanceUID(uid);
    item->setPatientName(name);
    item->setPatientID(id);
    item->setStudyDate(date);
    item->setRepositoryName("ARCHIVE");
    return item;
}

// A nullopt argument leaves that field without a value, which is how the tests reach the default
// texts; an empty string would be a different input.
std::shared_ptr<Series> series(const std::string& uid, std::optional<std::string> modality,
                               std::optional<std::string> number, std::optional<std::string> description,
                               const std::string& studyUID = kChestStudy) {
    auto item = Series::create();
    item->setStudyInstanceUID(studyUID);
    item->setRepositoryName("ARCHIVE");
    item->setSeriesInstanceUID(uid);
    item->setModality(std::move(modality));
    item->setSeriesNumber(std::move(number));
    item->setSeriesDescription(std::move(description));
    return item;
}

class StudyBrowserTablesTest : public BrowserScreensTest {
protected:
    // The content screen shown with the items listed in its series section as they are (no server round).
    std::shared_ptr<StudyContentManager> showItems(const std::vector<std::shared_ptr<Series>>& items) {
        // The key-object tests pass this same key as the study identifier, so their answers land
        // in the manager that is on screen here.
        auto manager = browser->studyDataController()->studyContentManagerForKey("study-key");
        // CT and MR items go in through this call too; the rows are listed whatever the modality,
        // in the order given.
        manager->seriesDataSource()->addKOSeriesFromArray(items);
        content()->setStudyContentManager(manager);
        showContentViewController(*browser, content());
        content()->refreshTableView();
        return manager;
    }
    std::shared_ptr<OrvixStudyContentTableViewCell> seriesRow(long row) {
        // The section number is asked of the data source on each call instead of being fixed here.
        // The content screen's manager must not be null at this point.
        const auto section = static_cast<long>(content()->studyContentManager()->seriesDataSource()->seriesSection());
        return contentCell({section, row});
    }
};

TEST_F(StudyBrowserTablesTest, EachSortIndexGivesItsKeysAndAnyOtherIndexNone) {
    struct Case {
        long index;
        std::vector<std::string> keys;
    };
    // The index decides which key leads, and the remaining keys break ties. Index 2, for example,
    // compares date and time first and turns to the name only when both are equal.
    const Case cases[] = {
        {0, {"patientName", "patientID", "studyDate", "studyTime", "modalitiesInStudy"}},
        {1, {"patientID", "patientName", "studyDate", "studyTime", "modalitiesInStudy"}},
        {2, {"studyDate", "studyTime", "patientName", "patientID", "modalitiesInStudy"}},
        {3, {"modalitiesInStudy", "patientName", "patientID", "studyDate", "studyTime"}},
        {-1, {}},
        {4, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> keys;
        for (const auto& descriptor : OrvixStudyBrowserViewController::sortDescriptorsForSortIndex(c.index)) {
            keys.push_back(descriptor.key());
            // Patient IDs are compared with case, so only the name and the modalities expect the
            // case-insensitive flag.
            const bool text = descriptor.key() == "patientName" || descriptor.key() == "modalitiesInStudy";
            EXPECT_EQ(descriptor.caseInsensitive(), text) << descriptor.key();
            // rfind with position 0 matches only at the start: studyDate and studyTime must
            // descend (newest first), while modalitiesInStudy, which merely ends in "Study",
            // ascends like the patient keys.
            EXPECT_EQ(descriptor.ascending(), descriptor.key().rfind("study", 0) != 0) << descriptor.key();
        }
        EXPECT_EQ(keys, c.keys) << c.index;
    }

    // Same name under "Name": the ID in text order, then the later date; an index outside 0 to 3 keeps the order.
    list()->setSearchResultsFromStudies({study("u1", "doe^jane", "RS2", "20240101"), study("u2", "DOE^JANE", "RS1", "20230101"),
                                         study("u3", "Doe^Jane", "RS1", "20240101"), study("u4", "ADAMS^AL", "RS9", "20200101")},
                                        {});
    auto order = [&] {
        std::string uids;
        for (const auto& item : *list()->currentResultsList()) uids += *item->getStudyViewModel()->studyInstanceUID() + " ";
        return uids;
    };
    // This runs while the list still has its insertion order, so even an unwanted sort by a
    // fallback key would show.
    browser->sortResultsWithSortIndex(7);
    EXPECT_EQ(order(), "u1 u2 u3 u4 ");
    // ADAMS^AL puts u4 first. The three spellings of DOE^JANE tie because case is ignored, RS1
    // comes before RS2 and so leaves u1 last, and of the two RS1 studies u3 (20240101) is newer
    // than u2 (20230101).
    browser->sortResultsWithSortIndex(0);
    EXPECT_EQ(order(), "u4 u3 u2 u1 ");
}

TEST_F(StudyBrowserTablesTest, AStudyRowShowsItsModalitiesBeforeItsDescription) {
    struct Case {
        std::optional<std::string> modalities, description;
        std::string shown;
    };
    // The two missing-description cases use different formatter calls: after a modality prefix the
    // general metadata default applies, and without a prefix the description default does.
    const Case cases[] = {
        {"CT\\SR", "CHEST", "(CT\\SR)CHEST"},
        {"MR", std::nullopt, "(MR)" + PatientInfoFormatter::formatMetadataString(std::nullopt)},
        {std::nullopt, "CHEST", "CHEST"},
        {std::nullopt, std::nullopt, PatientInfoFormatter::formatMetadataDescription(std::nullopt)},
    };
    // One cell is filled for all the cases, as a table reuses its cells, so text left over from
    // the previous model would fail the next comparison.
    auto cell = OrvixStudyBrowserTableViewCell::create();
    for (const Case& c : cases) {
        auto model = StudyViewModel::create();
        model->setModalitiesInStudy(c.modalities);
        model->setStudyDescription(c.description);
        model->setRepositoryName("ARCHIVE");
        model->setPatientName("DOE^JANE");
        cell->populateCellFromDisplayableItem(*model);
        EXPECT_EQ(cell->descriptionLabel()->text(), c.shown);
        EXPECT_EQ(cell->archiveLabel()->text(), "ARCHIVE");
        EXPECT_EQ(cell->patientNameLabel()->font().bold, true) << "the heavy face";
    }
    // The expected text above comes from the formatter itself, so the wording is pinned once here
    // as a literal.
    EXPECT_EQ(cases[3].shown, "No Description");
}

TEST_F(StudyBrowserTablesTest, ContentRowsShowNumbersCountsAndTheKeyObjectTexts) {
    auto ko = series("ko-1", "KO", "3", std::nullopt);
    // Only this series gets an instance count, which is why its row alone expects "(2)" and the
    // others an empty images label.
    ko->setNumberOfSeriesRelatedInstances("2");
    auto marked = series(kAxialSeries, "CT", "12", "Axial");
    showItems({series("s-0", "CT", "0", "Scout"), marked, ko, series("s-none", "MR", std::nullopt, std::nullopt)});
    auto manager = content()->studyContentManager();
    // The key-object series is put among the references on purpose: its own row must stay unmarked
    // even then. The set changes after the table was filled, so another refresh is needed before
    // the cells are read.
    manager->seriesDataSource()->setReferencedSeries(std::set<std::string>{kAxialSeries, "ko-1"});
    content()->refreshTableView();

    struct Row {
        std::string description, images, modality;
        bool mark;
    };
    // A series number goes before the description as "12: Axial", but number "0" and a missing
    // number both give no prefix, so the first row reads "Scout" and not "0: Scout".
    const Row rows[] = {
        {"Scout", "", "CT", false},
        {"12: Axial", "", "CT", true},
        {"3: " + PatientInfoFormatter::formatMetadataKODescription(std::nullopt), "(2)", "KO", false},
        {PatientInfoFormatter::formatMetadataDescription(std::nullopt), "", "MR", false},
    };
    for (long row = 0; row < 4; ++row) {
        auto cell = seriesRow(row);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->descriptionLabel()->text(), rows[row].description) << row;
        EXPECT_EQ(cell->imagesLabel()->text(), rows[row].images) << row;
        EXPECT_EQ(cell->modalityLabel()->text(), rows[row].modality) << row;
        EXPECT_EQ(cell->koReferenceView()->image() != nullptr, rows[row].mark) << row;
    }
    EXPECT_EQ(rows[2].description, "3: Key Images") << "the key-object default, not the ordinary one";
}

TEST_F(StudyBrowserTablesTest, WithThumbnailsOffNoneIsAskedForAndTheColumnHasNoWidth) {
    // The off pass has to come first. Once the on pass has cached the picture for this series, no
    // request would be expected anyway and the off check would prove nothing.
    for (bool on : {false, true}) {
        base::UserDefaults::standardUserDefaults()->setBool(on, UserDefaultShowThumbnails);
        const auto before = received("thumbnail").size();
        auto manager = showItems({series(kAxialSeries, "CT", "1", "Axial")});
        content()->viewWillAppear(false);
        EXPECT_EQ(seriesRow(0)->thumbnailViewWidthConstraint()->constant(), on ? 64 : 0) << on;
        if (on) {
            // The second appearance below must find the picture in the cache, so the test waits
            // for the entry and not just for the request.
            ASSERT_TRUE(pumpUntil([&] { return services->thumbnailCache().count(kAxialSeries) > 0; }));
            EXPECT_EQ(received("thumbnail").size(), before + 1);
            // Only what the cache misses is asked for again.
            content()->viewWillAppear(false);
            drainMainLoop();
            EXPECT_EQ(received("thumbnail").size(), before + 1);
        } else {
            // Queued main-loop work gets its turn before the count is read, so a request that was
            // merely delayed would still be noticed.
            drainMainLoop();
            EXPECT_EQ(received("thumbnail").size(), before);
        }
        // Both passes use the same manager key; emptying the manager keeps this pass's series out
        // of the next one's list.
        manager->clearAll();
    }
}

TEST_F(StudyBrowserTablesTest, KeyObjectSeriesOfTwoStudiesSendTwoRequestsForOneStudy) {
    auto first = series("ko-a", "KO", "1", "Key", kChestStudy);
    first->setAccessionNumber("ACC1001");
    first->setPatientID("RS1001");
    auto again = series("ko-a2", "KO", "2", "Key", kChestStudy);
    // A different repository, with no accession number or patient ID, makes it visible if a later
    // series of the same study overwrote the first one's values.
    again->setRepositoryName("OTHER");
    auto second = series("ko-b", "KO", "1", "Key", kAngioStudy);
    const auto queries = content()->getKOQueryParamsFromKOSeries({first, again, second});
    ASSERT_EQ(queries.size(), 2u);
    const base::Dictionary* chest = queries[kChestStudy].dictionary();
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(*chest, (base::Dictionary{{"StudyInstanceUID", kChestStudy}, {"DicomRepository", "ARCHIVE"},
                                        {"AccessionNumber", "ACC1001"}, {"PatientID", "RS1001"}}))
        << "the first series of a study decides";
    // This series has neither accession number nor patient ID, and the expected query leaves those
    // keys out instead of sending them empty.
    EXPECT_EQ(*queries[kAngioStudy].dictionary(),
              (base::Dictionary{{"StudyInstanceUID", kAngioStudy}, {"DicomRepository", "ARCHIVE"}}));

    auto manager = browser->studyDataController()->studyContentManagerForKey("study-key");
    content()->setStudyContentManager(manager);
    const auto before = received("keyobjects").size();
    // Both requests carry the one key of the study on screen, although the second asks about
    // another study; the key decides which manager receives the answers.
    content()->findKOReferencedSeriesforArray({first, again, second}, queries, "study-key");
    ASSERT_TRUE(pumpUntil([&] { return received("keyobjects").size() >= before + 2; }));
    std::vector<std::string> studies;
    for (std::size_t i = before; i < received("keyobjects").size(); ++i)
        for (const auto& [key, value] : queryOf(received("keyobjects")[i]))
            if (key == "StudyInstanceUID") studies.push_back(value);
    std::sort(studies.begin(), studies.end());  // the two requests travel side by side
    // After sorting, the expected order holds because the chest UID comes before the angio UID as
    // text. If the catalogue's UIDs change, this order may have to change too.
    EXPECT_EQ(studies, (std::vector<std::string>{kChestStudy, kAngioStudy}));
    // Both answers reach the one study's data source.
    ASSERT_TRUE(pumpUntil([&] {
        const auto& referenced = manager->seriesDataSource()->referencedSeries();
        return referenced && referenced->count(kAxialSeries);
    }));
}

TEST_F(StudyBrowserTablesTest, AKeyObjectCountOfZeroRecordsTheReferencesButListsNoSeries) {
    auto manager = showItems({});
    auto counted = series("ko-1", "KO", "1", "Key");
    auto empty = series("ko-2", "KO", "2", "Key");
    // The handler is called directly with an answer in the operation's shape. Counts are strings
    // keyed by series UID: "2" lets ko-1 into the list, and "0" keeps ko-2 out.
    content()->onLoadKeyObjectsListOperationFinished(
        {{"Identifier", "study-key"},
         {"ReferencedSeries", base::Array{base::Value("s-1")}},
         {"ReferencedSOP", base::Array{base::Value("s-1.4"), base::Value("s-1.5")}},
         {"Series", base::Array{base::Value(std::static_pointer_cast<base::Object>(counted)),
                                base::Value(std::static_pointer_cast<base::Object>(empty))}},
         {"ReferencedSeriesCount", base::Dictionary{{"ko-1", "2"}, {"ko-2", "0"}}}});
    const auto& dataSource = manager->seriesDataSource();
    ASSERT_EQ(dataSource->seriesArray().size(), 1u);
    EXPECT_EQ(dataSource->seriesArray().front(), counted);
    // The count is still written to the series object that is not listed.
    EXPECT_EQ(empty->numberOfSeriesRelatedInstances(), "0");
    EXPECT_EQ(dataSource->referencedSeries(), (std::set<std::string>{"s-1"}));
    EXPECT_EQ(dataSource->koReferencedSopInstanceUID(), (std::set<std::string>{"s-1.4", "s-1.5"}));
    // An answer for a study without a content manager is dropped.
    content()->onLoadKeyObjectsListOperationFinished({{"Identifier", "nobody"}});
    // Looking for the manager of an unknown study must not leave a new entry behind.
    EXPECT_EQ(browser->studyDataController()->studyContentManagers().count("nobody"), 0u);
}

TEST_F(StudyBrowserTablesTest, StackRowsFollowTheServersImageStackSupport) {
    auto stacks = OrvixImageStacksViewController::create();
    stacks->loadViewIfNeeded();
    auto volume = [](const std::string& name, const std::string& label) {
        auto item = Volume::create();
        item->setVolumeName(name);
        item->setLabel(label);
        item->setPatientID("RS1001");
        item->setStudyDescription("CT CHEST");
        item->setSeriesDescription("Axial");
        item->setDepth(128);
        return item;
    };
    stacks->setImageStacks({volume("v1", "Stack 1"), volume("v2", "Stack 2")});
    struct Case {
        bool support;
        std::vector<std::string> texts;
    };
    // With support, the stack's label takes the date label and the other four stay empty. Without
    // it, the same volume shows patient ID, study and series descriptions, and its depth of 128 as
    // the image count "(128)".
    const Case cases[] = {
        {true, {"Stack 1", "", "", "", ""}},
        {false, {PatientInfoFormatter::formatPatientID("RS1001"), "CT CHEST", "Axial", "(128)", ""}},
    };
    auto table = stacks->tableView();
    for (const Case& c : cases) {
        stacks->setServerSupportsImageStacks(c.support);
        // The cells are rebuilt by the reload, so the second case does not read texts drawn for
        // the first.
        table->reloadData();
        table->layoutIfNeeded();
        ASSERT_EQ(table->numberOfRowsInSection(0), 2);
        auto cell = std::dynamic_pointer_cast<OrvixStudyContentTableViewCell>(table->cellForRowAtIndexPath({0, 0}));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ((std::vector<std::string>{cell->dateLabel()->text(), cell->institutionlabel()->text(),
                                            cell->descriptionLabel()->text(), cell->imagesLabel()->text(),
                                            cell->modalityLabel()->text()}),
                  c.texts)
            << c.support;
    }
    EXPECT_EQ(stacks->volumeAtIndex(1)->volumeName(), "v2");
    // With two stacks the valid indexes are 0 and 1; the index just past the end and a negative
    // one both give null.
    EXPECT_EQ(stacks->volumeAtIndex(2), nullptr);
    EXPECT_EQ(stacks->volumeAtIndex(-1), nullptr);
    // No reload is requested here, unlike in the loop: setting an empty list must bring the table
    // to zero rows by itself.
    stacks->setImageStacks({});
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
}

}  // namespace
