/*
 * Builds a study browser around real controllers and lets a test drive it as a user would, by
 * searching, tapping rows and reading the cells. A search goes through the query controller, and
 * its answer arrives on the main loop, so helpers pump the loop until the recording delegate has
 * noted a new call. The delegate and the viewer double are plain state: the first is read after
 * the fact, the second is set beforehand through its flags. The results must have been loaded by a
 * search before the helpers that read them are used. Teardown releases the controllers and waits
 * for them to expire, so that late answers do not reach the next test.
 */
#pragma once
// The study-browser screens' tests: a signed-in reference server (StudyBrowserTest), a session controller holding
// the current session, the real workflow controller with its browser screen shown in a key window beside the
// "Loading..." display, and a recording double of the browser's delegate (the app controller's operations).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserTableViewCell.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewControllerDelegate.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/StudyBrowser/OrvixStudyContentTableViewCell.h"
#include "Orvix/StudyBrowser/OrvixStudyContentViewController.h"
#include "Orvix/StudyBrowser/PatientQueryController.h"
#include "StudyBrowser/StudyBrowserTestSupport.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "platform/base/UserDefaults.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "platform/net/URL.h"

namespace orvixtest {

// What the browser asked of the app controller, in order.
// The viewer as the browser asks it: whether it is split or full screen, and whether a dictation is running,
// which (about another study) keeps a new image from loading.
class StandInViewer : public base::Object, public orvix::ImagingServiceControllerDelegate {
public:
    void onConnectionErrorWithTitle(const std::string&, const std::string&) override {}
    void enableNavigationBar(bool) override {}
    void closeImageViewerMenuAndStudyBrowser() override {}
    // Refuses for a dictation about another study alone; one about the study shown does not stop
    // an image from loading.
    bool canLoadNewimage(const std::shared_ptr<base::Object>&) override { return !dictatingAnotherStudy; }
    bool isInSplitViewMode() override { return split; }
    bool isInFullScreenMode() override { return fullScreen; }
    void didSelectvolume() override {}
    void didUnloadStudy() override {}
    // Either flag makes dictation both available and active. With "dictating" set, a dictation
    // runs and images still load; with "dictatingAnotherStudy" set, it runs and loading is
    // refused.
    bool dictationIsAvailable() override { return dictating || dictatingAnotherStudy; }
    bool dictationIsActive() override { return dictating || dictatingAnotherStudy; }
    void imagingServiceDidConnectWithStatusCode(std::int64_t) override {}
    bool imageExchangeEnabled() override { return false; }

    // All flags start false: a viewer in neither mode, with no dictation, that accepts new images.
    // A test sets what it needs directly.
    bool split = false;
    bool fullScreen = false;
    bool dictating = false;              // about the study shown
    bool dictatingAnotherStudy = false;  // a new image may not load
};

// Each call adds its name to one list, so the order across different methods can be checked.
// Arguments a test may want are kept in separate lists, which hold entries just for the methods
// that fill them and so do not line up with the calls by index.
class RecordingBrowserDelegate : public base::Object, public orvix::OrvixStudyBrowserViewControllerDelegate {
public:
    void didUpdateStudyBrowserView() override { calls.push_back("didUpdateStudyBrowserView"); }
    void alertNoSeries() override { calls.push_back("alertNoSeries"); }
    void closeDictation() override { calls.push_back("closeDictation"); }
    void closeCine() override { calls.push_back("closeCine"); }
    void closeImageViewerMenu() override { calls.push_back("closeImageViewerMenu"); }
    // The index path becomes part of the entry: section 1, row 2 is recorded as
    // "endDictationAndCloseStudy 1.2". Since count() compares whole entries, the bare method name
    // does not match it.
    void endDictationAndCloseStudy(const ui::IndexPath& indexPath) override {
        calls.push_back("endDictationAndCloseStudy " + std::to_string(indexPath.section) + "." + std::to_string(indexPath.row));
    }
    // Keeps the series and the target cell; the volume is not recorded. The cell is stored even
    // when null, so the list still has one entry for each load.
    void loadImagingSession(const std::shared_ptr<orvix::Series>& series, const std::shared_ptr<orvix::Volume>&,
                            const std::shared_ptr<zentile::ZTGuid>& cellGuid) override {
        calls.push_back("loadImagingSession");
        loadedSeries = series;
        cells.push_back(cellGuid);
    }
    // Text and address reports share one list, so the call's name is what tells the two kinds
    // apart.
    void showReportWithText(const std::string& text, const std::string& title) override {
        calls.push_back("showReportWithText");
        reports.push_back({text, title});
    }
    void showReportWithURL(const net::URL& url, const std::string& title) override {
        calls.push_back("showReportWithURL");
        reports.push_back({url.absoluteString(), title});
    }
    // Adds to the same list of cells as loadImagingSession() and didLoadNonDicomInstance(), so its
    // entries follow the order of the three kinds of load together.
    void didSelectVolume(const std::shared_ptr<orvix::Volume>&, const std::shared_ptr<zentile::ZTGuid>& cellGuid) override {
        calls.push_back("didSelectVolume");
        cells.push_back(cellGuid);
    }
    void didLoadNonDicomInstance(const std::shared_ptr<orvix::NonDicomInstance>&, const std::shared_ptr<zentile::ZTGuid>& cellGuid) override {
        calls.push_back("didLoadNonDicomInstance");
        cells.push_back(cellGuid);
    }
    void endDictationAndLoadSeries() override { calls.push_back("endDictationAndLoadSeries"); }
    void endDictation() override { calls.push_back("endDictation"); }
    // Counts exact matches over the whole life of the recorder. Callers that want to know about
    // one step compare the count before and after it.
    long count(const std::string& name) const { return std::count(calls.begin(), calls.end(), name); }

    std::vector<std::string> calls;
    // The reports shown: the text or address, and the title.
    std::vector<std::pair<std::string, std::string>> reports;
    // Holds the series of the latest loadImagingSession() call; an earlier one is overwritten.
    std::shared_ptr<orvix::Series> loadedSeries;
    // The target cell of each load, in order.
    std::vector<std::shared_ptr<zentile::ZTGuid>> cells;
};

// Owns the whole chain from session controller to browser screen. The members are filled in by
// SetUp() in order of dependence and released by TearDown(), which waits until the objects that
// requests may hold have really gone.
class BrowserScreensTest : public StudyBrowserTest {
protected:
    void SetUp() override {
        StudyBrowserTest::SetUp();
        // Set before the browser is made, so it starts with thumbnails on. TearDown() removes the
        // key again, because the defaults are shared by the whole process.
        base::UserDefaults::standardUserDefaults()->setBool(true, orvix::UserDefaultShowThumbnails);
        window = ScopedUiState::keyWindow();
        window->setRootViewController(parent);
        // Needs the base set-up to have run, as the server's address and the session come from
        // there.
        sessionController = orvix::SessionController::create(baseURL(), false);
        sessionController->setSession(session);
        imaging = orvix::ImagingServiceController::create(session);
        workflow = orvix::OrvixStudyBrowserWorkflowController::create(sessionController, imaging);
        // The recorder is in place before the browser is fetched and shown, so what the browser
        // reports from then on is recorded.
        workflow->setStudyBrowserViewControllerDelegate(recorder);
        orvix::showContentViewController(*parent, display);
        // The query controller drives the same display that was just shown on the parent, so
        // displayShown() reflects what a search does to it.
        workflow->patientQueryController()->setProgressSpinner(display);
        browser = workflow->studyBrowserViewController();
        // Shown after the display, so both are children of the same parent, as on the app's main
        // screen.
        orvix::showContentViewController(*parent, browser);
    }
    // Weak pointers are taken first, then the strong ones are released, then the loop runs until
    // the weak ones expire. The null checks let this run after a set-up that stopped early: an
    // empty weak pointer counts as expired, so the wait does not hang on it.
    void TearDown() override {
        // Requests under way hold their requesters: let them answer here, not in the next test.
        std::weak_ptr<orvix::OrvixStudyBrowserWorkflowController> weakWorkflow = workflow;
        std::weak_ptr<orvix::OrvixStudyContentViewController> weakContent =
            browser ? browser->studyContentViewController() : nullptr;
        std::weak_ptr<orvix::PatientQueryController> weakQueries = workflow ? workflow->patientQueryController() : nullptr;
        // The parent owns its child controllers, so releasing the fixture's pointer alone would
        // leave the browser alive.
        if (browser) dismissContentViewController(*parent, browser);
        window->setRootViewController(nullptr);
        browser.reset();
        workflow.reset();
        orvix::OrvixOperationService::destroyInstance();  // what it keeps (requests never sent) goes
        // The result is not checked: if something is still held when the wait gives up, teardown
        // carries on and the test does not fail for it.
        pumpUntil([&] { return weakWorkflow.expired() && weakContent.expired() && weakQueries.expired(); });
        drainMainLoop();
        base::UserDefaults::standardUserDefaults()->removeObjectForKey(orvix::UserDefaultShowThumbnails);
        StudyBrowserTest::TearDown();
    }
    // Runs the tasks still queued on the main loop. The limit of 20 rounds keeps a task that goes
    // on posting others from holding up teardown for good, and the loop ends early once nothing is
    // pending.
    static void drainMainLoop() {
        for (int round = 0; round < 20 && base::RunLoop::main().pendingTaskCount() > 0; ++round)
            base::RunLoop::main().runUntil([] { return base::RunLoop::main().pendingTaskCount() == 0; }, 1);
    }

    // A search through the query controller, answered and shown.
    bool search(const base::Dictionary& criteria) {
        // Taken before the request goes out, as the recorder keeps counting through the test. With
        // 2 updates already recorded, the wait ends at the third, even if the answer were to come
        // within the call itself.
        const long before = recorder->count("didUpdateStudyBrowserView");
        workflow->patientQueryController()->loadSearchResults(criteria);
        const bool answered = pumpUntil([&] { return recorder->count("didUpdateStudyBrowserView") > before; });
        // Lays the table out so that its rows match the new results before a test asks for cells.
        browser->tableView()->layoutIfNeeded();
        return answered;
    }
    std::shared_ptr<orvix::StudyListDataSource> list() const { return browser->studyListDataSource(); }
    // The current results as "name date" texts, in their order.
    std::vector<std::string> results() const {
        // Needs a loaded list, as the pointer to the results is not checked. A value that is
        // missing becomes "-", so a result without a date reads as its name followed by " -".
        std::vector<std::string> out;
        for (const auto& item : *list()->currentResultsList()) {
            out.push_back(orvix::StudySortDescriptor::valueForKey(*item, "patientName").value_or("-") + " " +
                          orvix::StudySortDescriptor::valueForKey(*item, "studyDate").value_or("-"));
        }
        return out;
    }
    // The row of the result with the study instance UID (a folder's UUID).
    ui::IndexPath resultRow(const std::string& uid) const {
        // Search results sit in section 1, so the position in the list is the row: the third item
        // gives {1, 2}.
        const auto& items = *list()->currentResultsList();
        for (std::size_t row = 0; row < items.size(); ++row)
            if (items[row]->getStudyViewModel()->studyInstanceUID() == uid) return {1, static_cast<long>(row)};
        // Marks the test as failed but does not stop it. The first result row is returned so that
        // the caller still has an index path to go on with.
        ADD_FAILURE() << "no result " << uid;
        return {1, 0};
    }
    void tapRow(const ui::IndexPath& row) {
        auto table = browser->tableView();
        // Brings the row into view first, because a table need not have a cell for a row that is
        // scrolled away.
        table->scrollToRowAtIndexPath(row, ui::TableViewScrollPosition::Top, false);
        auto cell = table->cellForRowAtIndexPath(row);
        // A fatal assertion leaves this function alone; the calling test goes on, although marked
        // as failed, and nothing has been tapped.
        ASSERT_NE(cell, nullptr);
        ui::TouchSimulator(window).tapView(cell);
    }
    const std::shared_ptr<orvix::OrvixStudyContentViewController>& content() { return browser->studyContentViewController(); }
    // The content screen is shown inside the browser, not beside it on the parent, so its parent
    // is the browser itself.
    bool contentShown() { return content()->parentViewController() == browser; }
    bool listTakesTouches() const { return browser->tableView()->isUserInteractionEnabled(); }
    bool displayShown() const { return !display->view()->isHidden(); }
    // The content's rows as "section title: description" texts.
    std::vector<std::string> contentRows() {
        // Walks the sections and rows in table order. Fetching the cells scrolls the table, so the
        // list of rows is complete even when they do not all fit, but the scroll position has
        // changed afterwards. A section without a title gives texts that start with ": ".
        std::vector<std::string> out;
        auto table = content()->tableView();
        table->layoutIfNeeded();
        for (long section = 0; section < table->numberOfSections(); ++section) {
            const std::string title = content()->tableViewTitleForHeaderInSection(*table, section).value_or("");
            for (long row = 0; row < table->numberOfRowsInSection(section); ++row)
                out.push_back(title + ": " + contentCell({section, row})->descriptionLabel()->text());
        }
        return out;
    }
    std::shared_ptr<orvix::OrvixStudyContentTableViewCell> contentCell(const ui::IndexPath& row) {
        auto table = content()->tableView();
        table->scrollToRowAtIndexPath(row, ui::TableViewScrollPosition::Top, false);
        // Gives null when the table has no cell for the row or the cell is of another type. The
        // helpers here use the result unchecked, so they expect every content row to have this
        // cell type.
        return std::dynamic_pointer_cast<orvix::OrvixStudyContentTableViewCell>(table->cellForRowAtIndexPath(row));
    }
    // The content row whose description ends with the text.
    std::optional<ui::IndexPath> contentRowEndingWith(const std::string& text) {
        // Returns the first match in table order, so a text that ends several descriptions finds
        // the topmost of them. Like contentRows(), the search scrolls the table.
        auto table = content()->tableView();
        table->layoutIfNeeded();
        for (long section = 0; section < table->numberOfSections(); ++section)
            for (long row = 0; row < table->numberOfRowsInSection(section); ++row) {
                const std::string description = contentCell({section, row})->descriptionLabel()->text();
                // The length is checked first because the subtraction is unsigned: a description
                // shorter than the text would wrap to a huge position and compare() would throw.
                // For "CT Chest" and "Chest" the comparison starts at 8 - 5 = 3.
                if (description.size() >= text.size() && description.compare(description.size() - text.size(), text.size(), text) == 0)
                    return ui::IndexPath{section, row};
            }
        return std::nullopt;
    }

    // Declared first among these members, so it is constructed before the window and controllers
    // and destroyed after them.
    ScopedUiState state;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> parent = ui::ViewController::create();
    std::shared_ptr<orvix::OrvixProgressMonitorViewController> display = orvix::OrvixProgressMonitorViewController::create("Loading...");
    // Shared with the workflow controller as its delegate, and still held here after teardown has
    // released the workflow.
    std::shared_ptr<RecordingBrowserDelegate> recorder = std::make_shared<RecordingBrowserDelegate>();
    orvix::SessionController::Ref sessionController;
    std::shared_ptr<orvix::ImagingServiceController> imaging;
    orvix::OrvixStudyBrowserWorkflowController::Ref workflow;
    std::shared_ptr<orvix::OrvixStudyBrowserViewController> browser;
};

}  // namespace orvixtest
