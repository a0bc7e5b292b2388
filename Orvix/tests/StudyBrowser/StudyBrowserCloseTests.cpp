// Closing a loaded study from the browser against the reference server's viewer application: the swipe action,
// the questions and layout changes before an unload, the unload itself and where the study goes afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/ImagingSession/ImagingServiceControllerDelegate.h"
#include "Orvix/Models/Folder.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Study.h"
#include "StudyBrowser/BrowserScreensTestSupport.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/TOVLayout.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/base/NotificationCenter.h"
#include "platform/net/URLCredential.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;
using catalogue::kChestStudy;

using Viewer = StandInViewer;

// Connects the session to a server started with its viewer, so that closing a study sends real
// commands. Loading is only announced by notifications. The tests then compare three records: the
// sections of the browser's list (0 loaded, 1 results), the calls noted by the recorder and the
// command batches kept by the server.
class StudyBrowserCloseTest : public BrowserScreensTest {
protected:
    std::vector<std::string> serverArguments() const override { return {"--viewer"}; }
    void SetUp() override {
        // Stored before the base set-up, so that the version is in place for whatever that set-up
        // builds. TearDown removes it again, as user defaults would otherwise carry over to other
        // tests.
        base::UserDefaults::standardUserDefaults()->setObject(base::Value("4.1.0"), UserDefaultStoredMostRecentServer);
        BrowserScreensTest::SetUp();
        // Credentials and delegate have to be in place before connect, which starts using them.
        session->setCredentials(net::URLCredential::credentialWithUser(server->user(), server->password(),
                                                                       net::URLCredentialPersistence::ForSession));
        imaging->setDelegate(viewer);
        imaging->connect();
        // Connecting finishes later, so the event loop runs until the first application state is
        // there. If that fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(pumpUntil([&] { return imaging->initialAppStateLoaded(); }));
    }
    void TearDown() override {
        // SetUp may have failed before there was a connection, so this is asked first.
        if (imaging->ztClientIsConnected()) imaging->disconnectSynchronously(true);
        auto client = imaging->framework()->client();
        // The client may still be closing down; wait for the end before the base class takes apart
        // the session it belongs to.
        pumpUntil([&] { return !client->isConnected() && !client->disconnectionInProgress(); });
        BrowserScreensTest::TearDown();
        base::UserDefaults::standardUserDefaults()->removeObjectForKey(UserDefaultStoredMostRecentServer);
    }

    // The study of the search results, loaded in the viewer as its load notification tells, and alone in it.
    std::shared_ptr<Study> loadStudy(const std::string& uid) {
        // Stays null when no search result has this UID, and the caller then gets null without
        // anything having been posted.
        std::shared_ptr<Study> study;
        for (const auto& item : *list()->currentResultsList())
            if (auto candidate = std::dynamic_pointer_cast<Study>(item); candidate && candidate->studyInstanceUID() == uid)
                study = candidate;
        if (!study) return nullptr;
        // The repository name, accession number and patient ID are read without a check, so the
        // study must have all three.
        const base::Dictionary load{{"StudyInstanceUID", uid}, {"DicomRepository", *study->repositoryName()},
                                    {"AccessionNumber", *study->accessionNumber()}, {"PatientID", *study->patientID()}};
        // The start has to come before the completion, as in a real load, and both carry the same
        // identifiers so that they are matched to one study.
        base::NotificationCenter::defaultCenter()->postNotification(ImagingDataLoadStartedNotification, nullptr, load);
        base::NotificationCenter::defaultCenter()->postNotification(ImagingDataLoadCompleteNotification, nullptr, load);
        // Each call takes over the first tracked place. After two loads the earlier study is no
        // longer tracked there, and a test that shows two studies must set both places itself.
        tracker()->firstTrackedStudy()->setStudyIdentifierKey(study->hashedStudyKey());
        browser->reloadTable();
        return study;
    }
    const std::shared_ptr<OrvixStudyContentInImageViewerTracker>& tracker() { return workflow->studyContentInImageViewerTracker(); }
    // A leftward swipe on the loaded row, then a tap on its one action.
    void swipeAndClose(const ui::IndexPath& row) {
        auto table = browser->tableView();
        // The row's rectangle is read next and is right only once the table has been laid out.
        table->layoutIfNeeded();
        ui::TouchSimulator touches(window);
        // The touches act on the window, so the row's centre has to be converted from table
        // coordinates.
        const ui::Point centre = table->convertPointToView(table->rectForRowAtIndexPath(row).center(), window.get());
        touches.drag(centre, {centre.x - 150, centre.y}, 6);
        // If the swipe did not open this row there is no button to look at, so the helper stops
        // here.
        ASSERT_EQ(table->swipedRow(), row);
        const auto buttons = table->cellForRowAtIndexPath(row)->swipeActionButtons();
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons.front()->titleForState(ui::ControlStateNormal), "Close");
        touches.tapView(buttons.front());
    }
    // The types of the commands of those types the server received, in its order.
    std::vector<std::string> commands(const std::vector<std::string>& types) {
        // Reads the server's whole record anew on each call, which lets a test poll it until a
        // command arrives. The result covers everything received so far, not just what is new.
        // Asking for several types at once shows their order relative to each other; an unreadable
        // record gives an empty list.
        std::vector<std::string> out;
        auto batches = imaging::controlXml(*server, "/_control/batches");
        if (!batches) return out;
        for (const auto& batch : batches->elementsForName("batch"))
            if (auto list = batch->childForName("commands"))
                for (const auto& command : list->elementsForName("command")) {
                    // A command without a type counts as an empty string, which none of the
                    // callers ask for.
                    const std::string type = command->getChildText("__Type").value_or("");
                    if (std::find(types.begin(), types.end(), type) != types.end()) out.push_back(type);
                }
        return out;
    }

    // Serves as the imaging delegate; the tests set its flags directly to pretend that a dictation
    // is active or a view fills the screen.
    std::shared_ptr<Viewer> viewer = std::make_shared<Viewer>();
};

TEST_F(StudyBrowserCloseTest, OnlyLoadedRowsCloseAndTheOnlyStudyIn3dGoesBackTo1x1BeforeItIsUnloaded) {
    ASSERT_TRUE(search({{"PatientName", "Doe*"}}));
    auto chest = loadStudy(kChestStudy);
    ASSERT_NE(chest, nullptr);
    auto table = browser->tableView();
    ASSERT_EQ(list()->countForSection(0), 1);
    EXPECT_EQ(browser->tableViewTitleForHeaderInSection(*table, 0), "Loaded Studies");
    // The search matches three studies: one is now in section 0 and two are left in section 1.
    // After the close all three are back in section 1.
    EXPECT_EQ(list()->countForSection(1), 2) << "a loaded study shows only among the loaded ones";
    EXPECT_TRUE(browser->tableViewEditActionsForRowAtIndexPath(*table, {1, 0}).empty());
    EXPECT_FALSE(browser->tableViewCanEditRowAtIndexPath(*table, {1, 0}));

    auto layout = OrvixLayoutController::create(imaging->framework(), session->server(), nullptr);
    layout->setPrimary2DViewGuid(ZTGuid::create());
    // Starting from a 3D layout makes the close change the layout first; the single 2D mode
    // checked below is the outcome.
    layout->setLayoutMode(OrvixLayoutMode::single3D);
    imaging->setLayoutController(layout);

    // Drops what loading and setting up may have recorded, so that the comparison sees the calls
    // of the close alone.
    recorder->calls.clear();
    swipeAndClose({0, 0});
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"closeCine", "closeDictation", "closeImageViewerMenu"}));
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(layout->layoutMode(), OrvixLayoutMode::single2D);
    // Commands reach the server some time after the tap, so the test polls for the unload. The
    // layout change is sent before it and is therefore in the record by then too.
    ASSERT_TRUE(pumpUntil([&] { return commands({"UnLoadData"}).size() == 1; }));
    // The order matters here: the viewer must have left the 3D layout before the data it shows is
    // unloaded.
    EXPECT_EQ(commands({"ChangeLayout", "UnLoadData"}), (std::vector<std::string>{"ChangeLayout", "UnLoadData"}));
    auto change = imaging::commandsOfType(imaging::controlXml(*server, "/_control/batches"), "ChangeLayout");
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change.front()->getChildText("RequestedLayoutName"), "1x1");
    auto unload = imaging::commandsOfType(imaging::controlXml(*server, "/_control/batches"), "UnLoadData");
    EXPECT_EQ(unload.front()->getChildText("StudyInstanceUID"), kChestStudy);

    // Closed, it goes back among the results it matched.
    EXPECT_EQ(list()->countForSection(0), 0);
    EXPECT_EQ(list()->countForSection(1), 3);
    // The content kept for the study under its hashed key is released along with it.
    EXPECT_EQ(browser->studyDataController()->studyContentManagers().count(chest->hashedStudyKey()), 0u);
}

TEST_F(StudyBrowserCloseTest, TheLoadedRowsTheViewerShowsAreSelected) {
    ASSERT_TRUE(search({{"PatientName", "Doe*"}}));
    auto chest = loadStudy(kChestStudy);
    // The second load takes over the first tracked place, which is why both places are filled by
    // hand further down.
    auto angio = loadStudy(catalogue::kAngioStudy);
    ASSERT_TRUE(chest && angio);
    ASSERT_EQ(list()->countForSection(0), 2);
    // Rows are looked up rather than assumed, since the test does not depend on the order of the
    // loaded studies.
    auto rowOf = [&](const Study& study) { return list()->indexPathForLoadedStudy(study)->row; };
    // Reloads first, so that the selection reflects the tracker and layout as they are now. Rows
    // of the search results are left out, and sorting makes the comparison independent of the
    // order in which the table reports them.
    auto selected = [&] {
        browser->reloadTable();
        std::vector<long> rows;
        for (const auto& path : browser->tableView()->indexPathsForSelectedRows())
            if (path.section == 0) rows.push_back(path.row);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const auto left = ZTGuid::create();
    const auto right = ZTGuid::create();
    auto layout = OrvixLayoutController::create(imaging->framework(), session->server(), nullptr);
    auto model = TOVLayout::create();
    // Each view gets its own GUID and, apart from that, the GUID of its cell. The cell's GUID is
    // what ties a tracked study to a place in the layout.
    for (const auto& cell : {left, right}) {
        auto view = TOVViewInfo::create(ZTGuid::create(), "2D", "view");
        view->setCellguid(cell);
        model->addSubViewInfo(TOVLayoutSubViewInfo::create(view, {}));
    }
    layout->setLayout(model);
    imaging->setLayoutController(layout);
    tracker()->firstTrackedStudy()->setStudyIdentifierKey(chest->hashedStudyKey());
    tracker()->firstTrackedStudy()->setCellGuid(left);
    tracker()->secondTrackedStudy()->setStudyIdentifierKey(angio->hashedStudyKey());
    tracker()->secondTrackedStudy()->setCellGuid(right);
    auto both = std::vector<long>{rowOf(*chest), rowOf(*angio)};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(selected(), both) << "each cell's study";
    // No view in the layout has this new GUID, so the chest study drops out although it is still
    // loaded and still tracked.
    tracker()->firstTrackedStudy()->setCellGuid(ZTGuid::create());
    EXPECT_EQ(selected(), std::vector<long>{rowOf(*angio)}) << "a study no longer in its cell";

    // Full screen overrides the cells: the angio study still sits in its cell yet is not selected,
    // while the chest study is selected although its cell GUID matches nothing.
    viewer->fullScreen = true;
    auto enlarged = OrvixTrackedStudyInfo::create();
    enlarged->setStudyIdentifierKey(chest->hashedStudyKey());
    tracker()->setFullScreenTrackedStudy(enlarged);
    EXPECT_EQ(selected(), std::vector<long>{rowOf(*chest)}) << "full screen: the enlarged view's study only";
}

TEST_F(StudyBrowserCloseTest, TheOnlyStudyWithADictationActiveIsUnloadedOnlyAfterOK) {
    ASSERT_TRUE(search({{"PatientName", "Doe*"}}));
    ASSERT_NE(loadStudy(kChestStudy), nullptr);
    // With this flag set, the close must stop at a question instead of going straight on to the
    // unload.
    viewer->dictating = true;
    recorder->calls.clear();
    swipeAndClose({0, 0});
    auto alerts = ui::AlertController::presentedAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->alertTitle(), "Dictation");
    EXPECT_EQ(alerts.front()->message(), "Do you want to discard your active report and continue?");
    // The cine is closed before the question is put; closing the dictation and the menu does not
    // happen at this point.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"closeCine"});
    EXPECT_FALSE(browser->tableView()->isEditing());
    EXPECT_EQ(list()->countForSection(0), 1) << "nothing is unloaded while the question waits";

    alerts.front()->tapAction(1);  // Cancel
    // Cancel adds no call and leaves the study loaded, so the same row can be swiped again.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"closeCine"});
    swipeAndClose({0, 0});
    // The last alert in the list is the one the second swipe brought up.
    ui::AlertController::presentedAlerts().back()->tapAction(0);  // OK
    // Here the browser hands the work over with one call, which the recorder notes without
    // carrying it out. That is why the study is still listed and no unload command has been sent.
    EXPECT_EQ(recorder->calls.back(), "endDictationAndCloseStudy 0.0");
    EXPECT_EQ(list()->countForSection(0), 1) << "the app controller ends the dictation, then closes";
    EXPECT_TRUE(commands({"UnLoadData"}).empty());
}

TEST_F(StudyBrowserCloseTest, ClosingAFolderEmptiesTheCellsThatShowIt) {
    ASSERT_TRUE(search({{"PatientID", "RS1002"}}));
    std::shared_ptr<Folder> folder;
    for (const auto& item : *list()->currentResultsList())
        if (auto candidate = std::dynamic_pointer_cast<Folder>(item)) folder = candidate;
    ASSERT_NE(folder, nullptr);
    // The document carries the folder's repository, UUID, patient ID and accession number, so that
    // the completed load can be matched to the folder.
    auto document = NonDicomInstance::create();
    document->setRepositoryName(folder->repositoryName());
    document->setFolderUUID(folder->folderUUID());
    document->setPatientID(folder->patientID());
    document->setAccessionNumber(folder->accessionNumber());
    // For a folder, the UUID travels under the key that holds the study UID for a study. The
    // completion differs from that of a study: it passes the document itself as the notification's
    // object.
    base::NotificationCenter::defaultCenter()->postNotification(
        ClientDataLoadStartedNotification, nullptr,
        {{"StudyInstanceUID", *folder->folderUUID()}, {"DicomRepository", *folder->repositoryName()}});
    base::NotificationCenter::defaultCenter()->postNotification(ClientDataLoadCompleteNotification, document);
    ASSERT_EQ(list()->countForSection(0), 1);
    const auto cell = ZTGuid::create();
    // Split tracking with the folder in the second place means that it does not count as the only
    // content of the viewer, unlike the study in the first test.
    tracker()->setIsTrackingSplitLayout(true);
    tracker()->secondTrackedStudy()->setStudyIdentifierKey(folder->hashedStudyKey());
    tracker()->secondTrackedStudy()->setCellGuid(cell);
    browser->reloadTable();

    recorder->calls.clear();
    swipeAndClose({0, 0});
    EXPECT_TRUE(recorder->calls.empty()) << "not alone in a split viewer: no cine, dictation or menu to close";
    ASSERT_TRUE(pumpUntil([&] { return commands({"SelectClientData"}).size() == 1; }));
    auto select = imaging::commandsOfType(imaging::controlXml(*server, "/_control/batches"), "SelectClientData");
    // The command must name the cell that shows the folder; the GUID set on the tracker above is
    // what identifies it.
    EXPECT_EQ(select.front()->getChildText("CellGuid"), cell->stringValue());
    // A cell is emptied by selecting a placeholder document in it, so the address sent is the
    // placeholder's and not one of the folder's.
    EXPECT_EQ(select.front()->getChildText("Url"), NonDicomInstance::dummyNonDicomInstanceForUnloading()->loadURL());
    // A folder's close is done with the selection command alone, and the folder still leaves the
    // loaded section.
    EXPECT_TRUE(commands({"UnLoadData"}).empty());
    EXPECT_EQ(list()->countForSection(0), 0);
}

}  // namespace
