// The study browser against the reference server's catalogue: searches into the list, a study's content with its
// thumbnails and key objects, related studies, the failures that must give the list back, and launched searches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvix/Logging/TtfsLogger.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/Study.h"
#include "StudyBrowser/BrowserScreensTestSupport.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;
using catalogue::kAxialSeries;
using catalogue::kChestStudy;
using catalogue::kLungSeries;

// These tests search, tap rows and wait for the server's answers, then read what the list and the
// content screen show. A tap on a study locks the list and shows the progress display until the
// content appears or a request fails. The lock is therefore checked right after tapRow(), and the
// content only after pumping the main loop. launch() puts the session in the state of a URL
// launch, which the next search serves, so it has to come before search(). Request counts are read
// before a step and compared after it, because earlier steps add to them.
class StudyBrowserWorkflowTest : public BrowserScreensTest {
protected:
    // Launched from a URL of that path with those parameters.
    void launch(const std::string& path, const base::Dictionary& parameters) {
        // The path matters to the outcome: when a search finds nothing, /imageviewer raises the
        // no-series alert and /serieslist does not.
        session->setLaunchURL(net::URL::parse("orvix://127.0.0.1" + path));
        session->setMutableURLParameters(parameters);
        session->setLaunchedFromURL(true);
    }
    // The study instance UID of the study whose content is shown.
    std::string openedStudy() {
        // The content screen knows its study by the list's identifier, not by the UID, so the list
        // has to translate it. "none" means no study was found, while an empty string means a
        // study without a UID.
        const auto& identifier = content()->studyIdentifier();
        auto study = identifier ? list()->studyWithIdentifier(*identifier) : nullptr;
        return study ? study->getStudyViewModel()->studyInstanceUID().value_or("") : std::string("none");
    }
};

TEST_F(StudyBrowserWorkflowTest, ASearchFillsTheResultsInTheChosenOrder) {
    struct Case {
        long segment;
        std::vector<std::string> order;
    };
    // Studies carry their names as the catalogue's model gives them ("DOE, JANE"), folders as sent.
    const Case cases[] = {
        {0, {"DOE, JANE 20240105", "DOE, JANE 20240105", "DOE, JANE 20230610", "MÜLLER, ANNA 20221130",
             "MÜLLER^ANNA 20221201", "SMITH, JOHN 20240220", "SMITH^JOHN^A 20240221"}},
        {2, {"SMITH^JOHN^A 20240221", "SMITH, JOHN 20240220", "DOE, JANE 20240105", "DOE, JANE 20240105",
             "DOE, JANE 20230610", "MÜLLER^ANNA 20221201", "MÜLLER, ANNA 20221130"}},
        {1, {"DOE, JANE 20240105", "DOE, JANE 20240105", "DOE, JANE 20230610", "SMITH, JOHN 20240220",
             "SMITH^JOHN^A 20240221", "MÜLLER, ANNA 20221130", "MÜLLER^ANNA 20221201"}},
    };
    auto control = browser->studySortSegmentedControl();
    ASSERT_EQ(control->numberOfSegments(), 4);
    EXPECT_EQ(control->titleForSegmentAtIndex(3), "Modality");
    EXPECT_EQ(control->selectedSegmentIndex(), 0);
    ASSERT_TRUE(search({{"PatientName", "*"}}));
    EXPECT_EQ(results(), cases[0].order) << "the search sorts by the selected segment";
    EXPECT_EQ(browser->tableView()->numberOfRowsInSection(1), 7);
    EXPECT_EQ(browser->tableViewTitleForHeaderInSection(*browser->tableView(), 1), "Search Results");
    for (const Case& c : cases) {
        control->setSelectedSegmentIndex(c.segment);
        // The index is set from code, so the event that a user's choice would cause is sent by
        // hand.
        control->sendActionsForControlEvents(ui::ControlEventValueChanged);
        EXPECT_EQ(results(), c.order) << "segment " << c.segment;
        auto cell = std::dynamic_pointer_cast<OrvixStudyBrowserTableViewCell>(browser->tableView()->cellForRowAtIndexPath({1, 0}));
        ASSERT_NE(cell, nullptr);
        // The expected entry is cut at its last space because the name contains one too: "DOE,
        // JANE 20240105" becomes "DOE, JANE".
        EXPECT_EQ(cell->patientNameLabel()->text(), c.order.front().substr(0, c.order.front().rfind(' ')))
            << "the list shows the new order";
    }
    // No segment: the order stays.
    control->setSelectedSegmentIndex(ui::SegmentedControl::NoSegment);
    control->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_EQ(results(), cases[2].order);
}

TEST_F(StudyBrowserWorkflowTest, AnEmptySearchShowsOneRowWhoseTapDoesNothing) {
    ASSERT_TRUE(search({{"PatientName", "NOBODY*"}}));
    auto table = browser->tableView();
    // The single row is a placeholder and not a result, so code that maps rows to studies must not
    // take the row count for the number of results.
    ASSERT_EQ(table->numberOfRowsInSection(1), 1);
    EXPECT_EQ(browser->tableViewTitleForHeaderInSection(*table, 1), "Search Results");
    auto cell = table->cellForRowAtIndexPath({1, 0});
    EXPECT_EQ(cell->reuseIdentifier(), NoResultsCellIdentifier);
    EXPECT_EQ(cell->textLabel()->text(), "Search produced no results");
    // Earlier requests are in the log as well, so only a change from this count can show that the
    // tap asked for something.
    const auto before = received("series").size();
    tapRow({1, 0});
    EXPECT_TRUE(listTakesTouches());
    EXPECT_FALSE(contentShown());
    EXPECT_EQ(received("series").size(), before) << "no series list is asked for";
}

TEST_F(StudyBrowserWorkflowTest, ATappedStudyShowsItsContentWithThumbnailsKeyObjectsAndItsRelatedStudies) {
    // A bare object is enough, as it only serves as the identity under which the block is
    // registered and later removed.
    struct Observer : base::Object {};
    auto observer = std::make_shared<Observer>();
    std::vector<std::int64_t> ttfs;
    base::NotificationCenter::defaultCenter()->addObserver(observer, TimeToFirstSliceEventNotification, nullptr,
                                                           [&ttfs](const base::Notification& n) {
                                                               // A notification without the state key would be
                                                               // recorded as -1, so it cannot pass for the expected
                                                               // 1.
                                                               ttfs.push_back(n.userInfo[TtfsStateKey].integerValue(-1));
                                                           });
    ASSERT_TRUE(search({{"PatientName", "Doe*"}}));
    ASSERT_EQ(list()->countForSection(1), 3);
    tapRow(resultRow(kChestStudy));
    // The comparison comes before any pumping, so the one notification has to be posted during the
    // tap itself.
    EXPECT_EQ(ttfs, std::vector<std::int64_t>{1}) << "the measurement starts with the tap";
    EXPECT_FALSE(listTakesTouches()) << "the list is locked while the series list is outstanding";
    EXPECT_TRUE(displayShown());
    ASSERT_TRUE(pumpUntil([&] { return contentShown(); }));
    EXPECT_TRUE(listTakesTouches());
    EXPECT_FALSE(displayShown());
    EXPECT_EQ(content()->navigationBar()->topItem()->title(), "DOE, JANE");

    const auto rows = contentRows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& r) {
        return r.rfind("Structured Reports: ", 0) == 0 && r.find("Radiology report") != std::string::npos;
    })) << testing::PrintToString(rows);
    // The prefix is matched at position 0, so a "Structured Reports: " row cannot satisfy this
    // check for plain reports.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::string& r) {
        return r.rfind("Reports: ", 0) == 0 && r.find("Referral letter") != std::string::npos;
    })) << testing::PrintToString(rows);

    // Thumbnails: decoded into the application delegate's cache, then shown 64 points wide.
    auto& cache = services->thumbnailCache();
    ASSERT_TRUE(pumpUntil([&] { return cache.count(kAxialSeries) && cache.count(kLungSeries); }));
    ASSERT_NE(cache.lookup(kAxialSeries), nullptr);
    // The row is looked up by its text, because the content arrives in parts and a fixed row
    // number would depend on what is already listed.
    auto axial = contentRowEndingWith("1: Axial 1.0 mm");
    ASSERT_TRUE(axial) << testing::PrintToString(contentRows());
    // The picture reaches the cell separately from the cache, so a filled cache is not enough and
    // the cell needs its own wait.
    ASSERT_TRUE(pumpUntil([&] { return contentCell(*axial)->thumbnailView()->image() != nullptr; }));
    EXPECT_EQ(contentCell(*axial)->thumbnailViewWidthConstraint()->constant(), 64);
    EXPECT_EQ(contentCell(*axial)->thumbnailView()->tag(), 5);

    // Key objects: the key-object series with its count, and the mark on the series it references.
    ASSERT_TRUE(pumpUntil([&] { return contentRowEndingWith("3: Key images").has_value(); }))
        << testing::PrintToString(contentRows());
    auto keyImages = contentCell(*contentRowEndingWith("3: Key images"));
    EXPECT_EQ(keyImages->imagesLabel()->text(), "(3)");
    EXPECT_EQ(keyImages->koReferenceView()->image(), nullptr) << "a key-object row is not marked itself";
    for (const char* description : {"1: Axial 1.0 mm", "2: Lung window"}) {
        auto row = contentRowEndingWith(description);
        ASSERT_TRUE(row) << description;
        EXPECT_NE(contentCell(*row)->koReferenceView()->image(), nullptr) << description;
    }

    // Related studies: her three studies, newest first, under their own header.
    const long updates = recorder->count("didUpdateStudyBrowserView");
    content()->relatedStudiesButtonPressed(nullptr);
    ASSERT_TRUE(pumpUntil([&] { return recorder->count("didUpdateStudyBrowserView") > updates; }));
    EXPECT_FALSE(contentShown());
    EXPECT_EQ(list()->resultsListType(), StudyListDataSource::RelatedStudiesList);
    EXPECT_EQ(browser->tableViewTitleForHeaderInSection(*browser->tableView(), 1), "Related Studies");
    const auto related = received("relatedstudies");
    ASSERT_FALSE(related.empty());
    EXPECT_EQ(results(), (std::vector<std::string>{"DOE, JANE 20240105", "DOE, JANE 20240105", "DOE, JANE 20230610"}))
        << related.back();
    const auto query = queryOf(related.back());
    EXPECT_NE(std::find(query.begin(), query.end(), std::pair<std::string, std::string>{"PatientID", "RS1001"}), query.end());
    // The block writes to the local vector, so its registration must not outlive this test.
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(StudyBrowserWorkflowTest, BackFromTheContentEmptiesItAndRefreshesTheList) {
    ASSERT_TRUE(search({{"PatientName", "Doe*"}}));
    tapRow(resultRow(kChestStudy));
    ASSERT_TRUE(pumpUntil([&] { return contentShown(); }));
    content()->backButtonPressed(nullptr);
    EXPECT_FALSE(contentShown());
    EXPECT_EQ(content()->studyContentManager(), nullptr);
    // The layout pass lets the table take up the emptied data before its sections are counted.
    content()->tableView()->layoutIfNeeded();
    EXPECT_EQ(content()->tableView()->numberOfSections(), 0);
    // A tap on a selected row (as the viewer's rows are) opens it again.
    browser->tableView()->selectRowAtIndexPath(resultRow(kChestStudy), false, ui::TableViewScrollPosition::None);
    tapRow(resultRow(kChestStudy));
    // The list locks once more, so the second tap starts a new load instead of showing what was
    // there before.
    EXPECT_FALSE(listTakesTouches());
    ASSERT_TRUE(pumpUntil([&] { return contentShown(); }));
}

TEST_F(StudyBrowserWorkflowTest, AFolderOfDocumentsShowsItsContentWithoutWaitingForInstances) {
    ASSERT_TRUE(search({{"PatientID", "RS1002"}}));
    // The tap on a folder still leads to the content screen, but the number of instance requests
    // must be the same once it is shown.
    const auto instances = received("instances").size();
    tapRow(resultRow(catalogue::kFolder));
    ASSERT_TRUE(pumpUntil([&] { return contentShown(); }));
    EXPECT_TRUE(listTakesTouches());
    EXPECT_EQ(received("instances").size(), instances) << "documents need no instance list";
    ASSERT_TRUE(contentRowEndingWith("Wound photograph")) << testing::PrintToString(contentRows());
    EXPECT_EQ(content()->getRelatedStudiesParameters()["PatientID"].text(), "RS1002") << "a folder's patient too";
}

TEST_F(StudyBrowserWorkflowTest, AFailedInstanceListOrSeriesListGivesTheListBack) {
    ASSERT_TRUE(search({{"PatientName", "Doe*"}}));
    // The routes fail one at a time with the other one working, so each failure alone has to
    // release the list.
    for (const char* route : {"instances", "series"}) {
        script(std::string("fail.") + route + "=500");
        const auto before = received(route).size();
        tapRow(resultRow(kChestStudy));
        EXPECT_FALSE(listTakesTouches()) << route;
        // Waiting for the request as well as the unlocked list ties the release to the scripted
        // failure, not to a tap that never got as far as this route.
        ASSERT_TRUE(pumpUntil([&] { return received(route).size() > before && listTakesTouches(); })) << route;
        // An answer to another request of the same tap may still be on its way; it must not open
        // the content or lock the list after the failure.
        drainMainLoop();
        EXPECT_FALSE(contentShown()) << route;
        EXPECT_FALSE(displayShown()) << route;
        EXPECT_TRUE(listTakesTouches()) << route;
        // The failure is lifted before the next pass, otherwise the series pass and the final tap
        // would still meet the instances error.
        script(std::string("fail.") + route + "=0");
    }
    tapRow(resultRow(kChestStudy));
    ASSERT_TRUE(pumpUntil([&] { return contentShown(); })) << "the same study opens once the server answers";
}

TEST_F(StudyBrowserWorkflowTest, AFailedSearchLeavesTheListsButStillRefreshes) {
    ASSERT_TRUE(search({{"PatientName", "Doe*"}}));
    const auto before = results();
    script("fail.search=500");
    // search() reports the refresh and not success, so it returns true even though the server
    // answered with an error.
    ASSERT_TRUE(search({{"PatientName", "Smith*"}})) << "the refresh that gives the bar back";
    EXPECT_EQ(results(), before);
    // A failed related search empties the related list and shows its empty row.
    script("fail.relatedstudies=500");
    const long updates = recorder->count("didUpdateStudyBrowserView");
    // The related search is started through the workflow directly, because no study is open whose
    // content screen could offer the button.
    workflow->performAction({{"WorkflowActionType", 1}, {"SearchParameters", base::Dictionary{{"PatientID", "RS1001"}}}});
    ASSERT_TRUE(pumpUntil([&] { return recorder->count("didUpdateStudyBrowserView") > updates; }));
    // The header changes even though the search failed: unlike a failed main search, which keeps
    // the earlier results, this one replaces what is shown.
    EXPECT_EQ(browser->tableViewTitleForHeaderInSection(*browser->tableView(), 1), "Related Studies");
    EXPECT_EQ(browser->tableView()->cellForRowAtIndexPath({1, 0})->textLabel()->text(), "Search produced no results");
}

TEST_F(StudyBrowserWorkflowTest, ASeriesListLaunchOpensTheFirstStudyOnceAndLaterSearchesOnlyRefresh) {
    launch("/serieslist", {{"PatientID", "RS1001"}, {"AccessionNumber", "ACC1001"}});
    // The search uses the session's own parameters, as a real launch would, and the same ones are
    // repeated below to show that only the launch flag makes the difference.
    ASSERT_TRUE(search(*session->URLParameters()));
    ASSERT_TRUE(pumpUntil([&] { return contentShown(); }));
    EXPECT_EQ(openedStudy(), kChestStudy) << "the first study the search found";
    // With the flag cleared, the next search counts as an ordinary one and opens nothing.
    EXPECT_FALSE(session->launchedFromURL()) << "served once";
    const auto series = received("series").size();
    ASSERT_TRUE(search(*session->URLParameters()));
    drainMainLoop();
    EXPECT_EQ(received("series").size(), series) << "a second search only refreshes";
    // The repeated search also brings the list back in front of the content that the launch had
    // opened.
    EXPECT_FALSE(contentShown());
}

TEST_F(StudyBrowserWorkflowTest, AnImageViewerLaunchAsksForTheSeriesListWithoutTheSeriesUID) {
    launch("/imageviewer", {{"PatientID", "RS1001"}, {"StudyInstanceUID", kChestStudy}, {"SeriesInstanceUID", kAxialSeries}});
    ASSERT_TRUE(search(*session->URLParameters()));
    // The content can be up before the launch is marked as served, so both conditions are awaited
    // together.
    ASSERT_TRUE(pumpUntil([&] { return contentShown() && !session->launchedFromURL(); }));
    const auto query = queryOf(received("series").back());
    // An absent key gives nullopt, which keeps "not sent" apart from "sent with an empty value".
    auto value = [&query](const std::string& key) -> std::optional<std::string> {
        for (const auto& [k, v] : query)
            if (k == key) return v;
        return std::nullopt;
    };
    EXPECT_EQ(value("StudyInstanceUID"), kChestStudy);
    EXPECT_EQ(value("SeriesInstanceUID"), std::nullopt);
    EXPECT_EQ(openedStudy(), kChestStudy);
    EXPECT_EQ(browser->lastLoadedStudyContentManager(), content()->studyContentManager());
}

TEST_F(StudyBrowserWorkflowTest, ALaunchedSearchThatFindsAFolderOrNothing) {
    struct Case {
        const char* path;
        base::Dictionary criteria;
        bool opensFolder;
        long alerts;
    };
    // Finding nothing is answered differently by path: the viewer launch raises one alert, the
    // series-list launch stays silent. The first case finds a folder, which opens like a study.
    const Case cases[] = {
        {"/imageviewer", {{"PatientID", "RS1002"}, {"StudyDescription", "Wound*"}}, true, 0},
        {"/imageviewer", {{"PatientID", "NOBODY"}}, false, 1},
        {"/serieslist", {{"PatientID", "NOBODY"}}, false, 0},
    };
    for (const Case& c : cases) {
        // The alert count is compared with an exact number per case, so calls recorded in earlier
        // cases have to go.
        recorder->calls.clear();
        launch(c.path, c.criteria);
        const auto documents = received("documents").size();
        ASSERT_TRUE(search(c.criteria)) << c.path;
        if (c.opensFolder) {
            ASSERT_TRUE(pumpUntil([&] { return contentShown(); })) << c.path;
            // The opened item is the first of the results. The cast shows that it is a folder, and
            // its key is then compared with the content screen's identifier.
            auto folder = std::dynamic_pointer_cast<Folder>(list()->currentResultsList()->front());
            ASSERT_NE(folder, nullptr);
            EXPECT_EQ(content()->studyIdentifier(), folder->hashedStudyKey()) << "keyed by the folder's study key";
            EXPECT_GT(received("documents").size(), documents);
            EXPECT_FALSE(session->launchedFromURL());
        } else {
            // Nothing is expected to appear, so there is no condition to wait for; draining gives
            // a wrongly opened content screen the chance to show up.
            drainMainLoop();
            EXPECT_FALSE(contentShown()) << c.path;
        }
        EXPECT_EQ(recorder->count("alertNoSeries"), c.alerts) << c.path;
        // The folder opened in the first case would otherwise still be on screen and break the
        // next case's check that no content is shown.
        content()->backButtonPressed(nullptr);
    }
}

TEST_F(StudyBrowserWorkflowTest, OnlyTheFirstViewerConnectionGivesTheTrackerItsFramework) {
    auto first = ImagingServiceController::create(session);
    auto second = ImagingServiceController::create(session);
    // The notifications are posted by hand, so no engine has to connect; the controller passed as
    // the object is where the workflow gets the framework.
    base::NotificationCenter::defaultCenter()->postNotification(ClientEngineConnectedNotification, first);
    base::NotificationCenter::defaultCenter()->postNotification(ClientEngineConnectedNotification, second);
    // Workflow and tracker must hold the same framework, and the second notification replaces it
    // in neither.
    EXPECT_EQ(workflow->ztFramework(), first->framework());
    EXPECT_EQ(workflow->studyContentInImageViewerTracker()->ztFramework(), first->framework());
}

}  // namespace
