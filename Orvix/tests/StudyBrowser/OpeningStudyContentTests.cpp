// Opening what a study's content lists, on the reference server's catalogue: series, image stacks, reports and
// their addresses, documents, the split-layout cell chooser on a tablet (closed by the notification and by a size
// transition), the dictation question, a launch's first item and the marked rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvix/ImagingSession/ImagingServiceControllerDelegate.h"
#include "Orvix/Models/Instance.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StructuredReport.h"
#include "Orvix/Models/Study.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "Zentile/State/ZTApplicationState.h"
#include "StudyBrowser/BrowserScreensTestSupport.h"
#include "Orvix/StudyBrowser/OrvixImageStacksViewController.h"
#include "Orvix/StudyBrowser/OrvixSplitSelectionViewController.h"
#include "Orvix/StudyBrowser/SRSeriesDataSource.h"
#include "Orvix/StudyBrowser/StudyContentManager.h"
#include "Orvix/StudyBrowser/StudyDataController.h"
#include "Zentile/Utility/ZTGuid.h"
#include "Zentile/Xml/ZTXmlDocument.h"
#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/OrvixTrackedStudyInfo.h"
#include "Orvix/Viewer/TOVLayout.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "platform/net/URL.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Image.h"
#include "platform/ui/SizeTransition.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/WebView.h"

using namespace zentile;
using namespace orvix;

namespace {

using namespace orvixtest;
using catalogue::kChestStudy;
using catalogue::kHeadStudy;
using catalogue::kLungSeries;

using Viewer = StandInViewer;

// Tests run with the viewer as the imaging session's delegate and a browser made for a tablet. The
// usual path is openStudy, then row to find an index path, then a call on the browser. The results
// are read from the recorder, which lists the delegate calls, and from the tracker, which holds
// what was noted for the first and second cell.
class OpeningStudyContentTest : public BrowserScreensTest {
protected:
    void SetUp() override {
        // The browser makes its split chooser on a tablet only: the idiom is set before the browser is made.
        ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
        BrowserScreensTest::SetUp();
        imaging->setDelegate(viewer);
    }
    // The current device is shared by the whole test process, so the idiom set in SetUp would
    // carry over into later tests. It goes back to Phone after the base class has torn down, so
    // the browser is taken apart under the idiom it was made with.
    void TearDown() override {
        BrowserScreensTest::TearDown();
        ui::Device::currentDevice()->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    }

    // The study's content shown, as a tap on its row shows it.
    std::shared_ptr<StudyContentManager> openStudy(const std::string& uid, const std::string& patient = "Doe*") {
        // A null result means that the search failed or that the content did not show while the
        // loop was pumped. Callers check for it with ASSERT_NE before they use the manager.
        if (!search({{"PatientName", patient}})) return nullptr;
        tapRow(resultRow(uid));
        if (!pumpUntil([&] { return contentShown(); })) return nullptr;
        // Opening the study may have recorded calls of its own, so they are dropped here and a
        // test sees just what its own steps cause. The recorder's reports and cells are not
        // cleared here, so a test that counts those has to clear them itself.
        recorder->calls.clear();
        return content()->studyContentManager();
    }
    // Finds a content row by the end of its text. A missing row is a non-fatal failure that prints
    // the rows present, and the test goes on with section 0, row 0, so later failures in that test
    // may simply follow from this one.
    ui::IndexPath row(const std::string& description) {
        auto found = contentRowEndingWith(description);
        EXPECT_TRUE(found) << description << " in " << testing::PrintToString(contentRows());
        return found.value_or(ui::IndexPath{0, 0});
    }
    const std::shared_ptr<OrvixStudyContentInImageViewerTracker>& tracker() const {
        return browser->studyContentInImageViewerTracker();
    }
    // A layout of two cells, left and right.
    void useSplitLayout() {
        // The viewer's flag and the layout model are set separately: the flag says that the layout
        // is split, and the model supplies the cells that a choice is mapped to. A test that asks
        // for a cell needs both, while the row-marking test sets the flag alone.
        viewer->split = true;
        layout = OrvixLayoutController::create(imaging->framework(), session->server(), nullptr);
        auto model = TOVLayout::create();
        for (const auto& cell : {left, right}) {
            auto view = TOVViewInfo::create(ZTGuid::create(), "2D", "view");
            // The view takes its cell GUID from the fixture, so a test can compare the cell passed
            // to the delegate with left or right. The order counts too: left is added first, so
            // the chooser's second button stands for right.
            view->setCellguid(cell);
            model->addSubViewInfo(TOVLayoutSubViewInfo::create(view, {}));
        }
        layout->setLayout(model);
        imaging->setLayoutController(layout);
    }
    std::string serverAddress() const { return session->server()->url()->absoluteString(); }
    // The image stacks the imaging application reports as loaded, by series UID, as its state would list them.
    void loadStacks(const std::vector<std::pair<std::string, std::vector<std::string>>>& seriesStacks) {
        std::string seriesList;
        for (const auto& [uid, names] : seriesStacks) {
            seriesList += "<Series><Uid>" + uid + "</Uid><VolumeList>";
            for (const auto& name : names) seriesList += "<Volume><Name>" + name + "</Name></Volume>";
            seriesList += "</VolumeList></Series>";
        }
        // In the text the ampersand is written as an entity, so after parsing the identifier reads
        // StudyInstanceUID=, the study's UID, then &DicomRepository=ARCHIVE. It names the same
        // study and repository as the study opened in the browser.
        const std::string text = "<ApplicationState><StudyManager><PatientList><Patient><StudyList><Study>"
                                 "<RequestIdentifier>StudyInstanceUID=" + kChestStudy + "&amp;DicomRepository=ARCHIVE"
                                 "</RequestIdentifier><Uid>" + kChestStudy + "</Uid><SeriesList>" + seriesList +
                                 "</SeriesList></Study></StudyList></Patient></PatientList></StudyManager></ApplicationState>";
        auto document = ZTXmlDocument::createWithData(text);
        ASSERT_TRUE(document);
        imaging->framework()->state()->initialize(document->root());
        imaging->updateStudyManager();
        ASSERT_NE(imaging->studyManager(), nullptr);
    }

    std::shared_ptr<Viewer> viewer = std::make_shared<Viewer>();
    std::shared_ptr<OrvixLayoutController> layout;  // the imaging session holds it weakly
    ZTGuid::Ref left = ZTGuid::create();
    ZTGuid::Ref right = ZTGuid::create();
};

// Taps a series, a text report and a PDF letter in turn and compares the complete list of delegate
// calls, so an extra call fails as well as a missing one. In these three cases closeDictation
// comes after the call that opens the content.
TEST_F(OpeningStudyContentTest, EachKindOfRowReachesItsOwnDelegateCall) {
    auto manager = openStudy(kChestStudy);
    ASSERT_NE(manager, nullptr);
    struct Case {
        std::string row;
        std::vector<std::string> calls;
        bool tracked;
    };
    for (const Case& c : {Case{"2: Lung window", {"loadImagingSession", "closeDictation"}, true},
                          Case{"Radiology report", {"showReportWithText", "closeDictation"}, false},
                          Case{"Referral letter", {"showReportWithURL", "closeDictation"}, false}}) {
        SCOPED_TRACE(c.row);
        recorder->calls.clear();
        recorder->reports.clear();
        // A fresh record has no index path, so finding one after the tap proves that this tap
        // wrote it. Without the new record, the path stored by the series case would still be
        // there in the two report cases.
        tracker()->setFirstTrackedStudy(OrvixTrackedStudyInfo::create());
        const auto path = row(c.row);
        browser->didSelectSeriesWithIndexPath(path, manager);
        EXPECT_EQ(recorder->calls, c.calls);
        EXPECT_EQ(browser->lastLoadedStudyContentManager(), manager);
        const auto& first = tracker()->firstTrackedStudy();
        EXPECT_EQ(first->seriesIndexPath().has_value(), c.tracked) << "only series rows are recorded";
        if (c.tracked) {
            EXPECT_EQ(*first->seriesIndexPath(), path);
            EXPECT_EQ(first->studyIdentifierKey(), manager->study()->getIdentifierKey());
            EXPECT_EQ(first->patientName(), "DOE, JANE");
            EXPECT_EQ(recorder->loadedSeries->seriesInstanceUID(), kLungSeries);
            // The list holds exactly one null entry: the series was loaded once, and without a
            // split layout no particular cell is named.
            EXPECT_EQ(recorder->cells, std::vector<std::shared_ptr<ZTGuid>>{nullptr});
        }
        recorder->cells.clear();
    }
    // The report texts and addresses, titled with the patient.
    recorder->reports.clear();
    // Both reports are opened again after the list was cleared, so entry 0 is the text report and
    // entry 1 the letter. For the text report the first member of the pair is the text itself, for
    // the letter it is an address; the second member is the title in both.
    browser->didSelectSeriesWithIndexPath(row("Radiology report"), manager);
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_NE(recorder->reports[0].first.find("No acute cardiopulmonary abnormality"), std::string::npos)
        << recorder->reports[0].first;
    EXPECT_EQ(recorder->reports[0].second, "DOE, JANE");
    browser->didSelectSeriesWithIndexPath(row("Referral letter"), manager);
    ASSERT_EQ(recorder->reports.size(), 2u);
    const auto& pdf = recorder->reports[1].first;
    EXPECT_EQ(recorder->reports[1].second, "DOE, JANE") << "the letter is titled with its patient too";
    // Searching backwards from position 0 can match at the very start alone, so a result of 0
    // means that the address begins with this prefix. The server address is joined directly to the
    // path, so it has to end in a slash.
    EXPECT_EQ(pdf.rfind(serverAddress() + "zentile/dicom/instances/2.25.31415926535.2.5.", 0), 0u) << pdf;
    EXPECT_NE(pdf.find("/pdf?StudyInstanceUID=" + kChestStudy + "&SeriesInstanceUID=2.25.31415926535.2.5&DicomRepository=ARCHIVE"),
              std::string::npos)
        << pdf;
    // The calls were last cleared at the start of the letter's pass in the loop, so this covers
    // that opening and the two that followed it.
    EXPECT_EQ(recorder->count("loadImagingSession"), 0) << "a PDF series is no viewer load";
    // Comparing strings would not show that the address works, so a web view really requests it
    // from the reference server. The failure is read after loading has ended, because until then
    // an empty value would prove nothing.
    auto page = ui::WebView::create({0, 0, 375, 600});
    ASSERT_TRUE(page->loadAddress(pdf));
    ASSERT_TRUE(pumpUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->failure(), std::nullopt) << "the server answers the address with the letter";
    EXPECT_TRUE(list()->indexPathForLoadedStudyIdentifier(manager->study()->getIdentifierKey()))
        << "a report moves its study into the loaded section at once";
}

// A RIS report is opened by address, where the radiology report of the chest study is handed over
// as text. The second half passes a null report, a report with nothing set and a null series, and
// expects the delegate to hear of none of them.
TEST_F(OpeningStudyContentTest, TheRISReportOpensItsPageAndAReportWithoutContentOpensNothing) {
    auto manager = openStudy(kHeadStudy);
    ASSERT_NE(manager, nullptr);
    browser->didSelectSeriesWithIndexPath(row("RIS Report"), manager);
    ASSERT_EQ(recorder->reports.size(), 1u);
    EXPECT_EQ(recorder->reports[0].first, serverAddress() + "zentile/data/reports/ris-1003");
    EXPECT_EQ(recorder->reports[0].second, "DOE, JANE");

    recorder->calls.clear();
    browser->loadStructuredReport(nullptr);
    browser->loadStructuredReport(StructuredReport::create());
    browser->loadSeries(nullptr, nullptr);
    EXPECT_TRUE(recorder->calls.empty());
}

// Checks how pdfReportURL escapes the values it puts into an address. The study, SOP and
// repository values change from case to case while the series UID stays 9.9, and the path and
// query are compared in their escaped form.
TEST_F(OpeningStudyContentTest, HostileIdentifiersStayInsideTheirPathSegmentAndQueryValue) {
    auto series = Series::create();
    auto instance = Instance::create();
    struct Case {
        std::string sop, study, repository;
        std::string path, query;
    };
    // In the second case the slashes of the SOP UID become %2F, so 1/../../admin stays one path
    // segment and cannot climb out of instances, and ? and # turn into %3F and %23 instead of
    // starting a query or fragment. The & in the study UID becomes %26, so no second
    // DicomRepository parameter appears. In the third, é is two UTF-8 bytes, %C3%A9, the space is
    // %20, and empty values keep their keys.
    for (const Case& c : {
             Case{"1.2.3", "1.2", "ARCHIVE", "/zentile/dicom/instances/1.2.3/pdf",
                  "StudyInstanceUID=1.2&SeriesInstanceUID=9.9&DicomRepository=ARCHIVE"},
             Case{"1/../../admin?x=1#f", "1&DicomRepository=OTHER", "A+B=C/D?", "/zentile/dicom/instances/1%2F..%2F..%2Fadmin%3Fx%3D1%23f/pdf",
                  "StudyInstanceUID=1%26DicomRepository%3DOTHER&SeriesInstanceUID=9.9&DicomRepository=A%2BB%3DC%2FD%3F"},
             Case{"é 1", "", "", "/zentile/dicom/instances/%C3%A9%201/pdf",
                  "StudyInstanceUID=&SeriesInstanceUID=9.9&DicomRepository="},
         }) {
        SCOPED_TRACE(c.sop);
        series->setStudyInstanceUID(c.study);
        series->setSeriesInstanceUID("9.9");
        instance->setSopInstanceUID(c.sop);
        instance->setRepositoryName(c.repository);
        auto url = browser->pdfReportURL(*series, *instance);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        // With the host compared as well, a value that changed where the request goes would fail
        // here even if path and query looked right.
        EXPECT_EQ(url->host(), session->server()->url()->host());
    }
}

// With two cells a series tap has to wait for an answer, so the test checks the state before the
// choice, then the choice, then a report, which needs no cell and must not bring the chooser back.
TEST_F(OpeningStudyContentTest, InSplitModeASeriesAsksForTheCellAndAReportLoadsDirectly) {
    auto manager = openStudy(kChestStudy);
    ASSERT_NE(manager, nullptr);
    useSplitLayout();
    const auto chooser = browser->splitSelectionViewController();
    ASSERT_NE(chooser, nullptr) << "made on a tablet";
    // Both records start empty, so the checks below can tell which of the two the choice filled
    // in.
    tracker()->setFirstTrackedStudy(OrvixTrackedStudyInfo::create());
    tracker()->setSecondTrackedStudy(OrvixTrackedStudyInfo::create());

    const auto lung = row("2: Lung window");
    browser->didSelectSeriesWithIndexPath(lung, manager);
    EXPECT_TRUE(recorder->calls.empty()) << "nothing loads while the question is open: "
                                         << testing::PrintToString(recorder->calls);
    ASSERT_NE(chooser->presentingViewController(), nullptr);
    EXPECT_EQ(chooser->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    auto popover = chooser->popoverPresentationController();
    EXPECT_EQ(popover->sourceView(), content()->tableView()->cellForRowAtIndexPath(lung)) << "anchored on the row";

    // The second button picks the second cell of the model, so the load carries the GUID right and
    // the second record gets the row. The load is the sole call on this path, with no
    // closeDictation after it, unlike a direct tap.
    chooser->secondSplitSelectionButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"loadImagingSession"});
    EXPECT_EQ(recorder->cells, std::vector<std::shared_ptr<ZTGuid>>{right});
    EXPECT_EQ(tracker()->secondTrackedStudy()->seriesIndexPath(), lung);
    EXPECT_EQ(tracker()->secondTrackedStudy()->patientName(), "DOE, JANE");
    EXPECT_FALSE(tracker()->firstTrackedStudy()->seriesIndexPath()) << "the first cell's record stays";
    ASSERT_TRUE(pumpUntil([&] { return chooser->presentingViewController() == nullptr; })) << "the popover goes";

    recorder->calls.clear();
    browser->didSelectSeriesWithIndexPath(row("Radiology report"), manager);
    EXPECT_EQ(chooser->presentingViewController(), nullptr);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"showReportWithText", "closeDictation"}));
}

// Closing the chooser from outside must not count as an answer. The test makes sure that the
// question is open, posts the notification and pumps the loop until the popover is gone; an empty
// call list then shows that no series was loaded.
TEST_F(OpeningStudyContentTest, TheSplitPopoverClosesOnTheNotification) {
    auto manager = openStudy(kChestStudy);
    ASSERT_NE(manager, nullptr);
    useSplitLayout();
    browser->didSelectSeriesWithIndexPath(row("1: Axial 1.0 mm"), manager);
    const auto chooser = browser->splitSelectionViewController();
    ASSERT_NE(chooser->presentingViewController(), nullptr);
    base::NotificationCenter::defaultCenter()->postNotification(SplitControllerDismissPopoverNotification, nullptr, {});
    EXPECT_TRUE(pumpUntil([&] { return chooser->presentingViewController() == nullptr; }));
    EXPECT_TRUE(recorder->calls.empty());
}

// While another study is being dictated, a tap raises an alert instead of loading. The row, its
// manager and the study key are stored as pending before the answer, and the load goes through
// endDictationAndLoadSeries if the user agrees.
TEST_F(OpeningStudyContentTest, TheDictationQuestionLoadsOnOKAndLeavesTheRowPendingOnCancel) {
    auto manager = openStudy(kChestStudy);
    ASSERT_NE(manager, nullptr);
    viewer->dictatingAnotherStudy = true;
    const auto axial = row("1: Axial 1.0 mm");
    // Cancel goes first because it must leave no call behind, and the second pass then shows that
    // the same row can still be tapped and confirmed. The numbers are action indexes: 0 is OK and
    // 1 is Cancel.
    for (const long action : {1L, 0L}) {  // Cancel, then OK
        SCOPED_TRACE(action);
        recorder->calls.clear();
        browser->didSelectSeriesWithIndexPath(axial, manager);
        auto alerts = ui::AlertController::presentedAlerts();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back()->alertTitle(), "Dictation");
        EXPECT_EQ(alerts.back()->message(), "Do you want to discard your active report and continue?");
        EXPECT_EQ(tracker()->pendingSeriesIndexPath(), axial);
        EXPECT_EQ(tracker()->pendingStudyContentManager(), manager);
        EXPECT_EQ(tracker()->pendingStudyIdentifierKey(), manager->study()->getIdentifierKey());
        alerts.back()->tapAction(action);
        EXPECT_EQ(recorder->calls, action == 0 ? std::vector<std::string>{"endDictationAndLoadSeries"}
                                               : std::vector<std::string>{});
        EXPECT_EQ(tracker()->pendingSeriesIndexPath(), axial) << "the pending row stays until the next choice";
        // The next pass takes the last presented alert as its own, so the old one has to be gone
        // before the row is tapped again.
        pumpUntil([&] { return ui::AlertController::presentedAlerts().empty(); });
    }
}

// Drives loadFirstItemInternal with launch parameters that name a series of the study, a series it
// does not have, and none. The last two must fall back to the first row, and a study key that is
// not known leads to an alert instead of a load.
TEST_F(OpeningStudyContentTest, ALaunchOpensTheNamedSeriesElseTheFirstElseNothing) {
    auto manager = openStudy(kChestStudy);
    ASSERT_NE(manager, nullptr);
    const std::string key = manager->study()->getIdentifierKey();
    std::vector<std::shared_ptr<StudyContentViewModelConverter>> items;
    for (const auto& item : manager->seriesDataSource()->seriesArray()) items.push_back(item);
    struct Case {
        std::optional<std::string> seriesUID;
        std::string loaded;
    };
    // Without the launch's series, row 0 of the series section (the key-object series stands first).
    const std::string firstRow = *std::dynamic_pointer_cast<Series>(items.front())->seriesInstanceUID();
    // If the first row were the lung series, a fallback could not be told from a match and the
    // cases below would prove nothing.
    ASSERT_NE(firstRow, kLungSeries);
    for (const Case& c : {Case{kLungSeries, kLungSeries}, Case{std::string("2.25.404"), firstRow},
                          Case{std::nullopt, firstRow}}) {
        SCOPED_TRACE(c.seriesUID.value_or("none"));
        base::Dictionary parameters;
        if (c.seriesUID) parameters.set("SeriesInstanceUID", *c.seriesUID);
        // The launch flag, the parameters and the record are set anew in each pass, so a case does
        // not depend on what the load before it left in the session or the tracker.
        session->setLaunchedFromURL(true);
        session->setMutableURLParameters(parameters);
        recorder->calls.clear();
        tracker()->setFirstTrackedStudy(OrvixTrackedStudyInfo::create());
        browser->loadFirstItemInternal(key, items);
        ASSERT_EQ(recorder->calls, std::vector<std::string>{"loadImagingSession"});
        EXPECT_EQ(recorder->loadedSeries->seriesInstanceUID(), c.loaded);
        EXPECT_EQ(tracker()->firstTrackedStudy()->studyIdentifierKey(), key);
        // The expected path is looked up from the series that was really loaded, so the record
        // must agree with the data source and not just with a fixed row number.
        EXPECT_EQ(tracker()->firstTrackedStudy()->seriesIndexPath(),
                  manager->seriesDataSource()->indexPathForStudyContentItem(*recorder->loadedSeries));
    }
    recorder->calls.clear();
    browser->loadFirstItemInternal("no-such-study");
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"alertNoSeries"});
}

// The lung series gets two stacks and the axial series one. The first must lead to a screen for
// choosing, the second straight to a load, and a report row does not count as having several
// stacks.
TEST_F(OpeningStudyContentTest, TwoStacksShowTheStacksScreenAndOneStackOpensDirectly) {
    auto manager = openStudy(kChestStudy);
    ASSERT_NE(manager, nullptr);
    loadStacks({{kLungSeries, {"lung-soft", "lung-sharp"}}, {catalogue::kAxialSeries, {"axial"}}});
    const auto lung = row("2: Lung window");
    const auto axial = row("1: Axial 1.0 mm");
    EXPECT_TRUE(browser->containsMultipleImageStacksAtIndexPath(lung, manager));
    EXPECT_FALSE(browser->containsMultipleImageStacksAtIndexPath(axial, manager));
    EXPECT_FALSE(browser->containsMultipleImageStacksAtIndexPath(row("Radiology report"), manager));

    browser->didSelectSeriesWithIndexPath(lung, manager);
    // Dictation is closed at the tap although no series is loaded yet, so closeDictation stands
    // alone here. With a single stack it follows loadImagingSession, as the last check of this
    // test shows.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"closeDictation"}) << "nothing loads before a stack is chosen";
    const auto& stacks = browser->imageStacksViewController();
    EXPECT_EQ(stacks->parentViewController(), browser) << "the stacks screen is shown";
    ASSERT_EQ(stacks->imageStacks().size(), 2u);
    EXPECT_EQ(stacks->imageStacks()[0]->volumeName(), "lung-soft");
    EXPECT_EQ(stacks->imageStacks()[1]->volumeName(), "lung-sharp");

    // A stack chosen there reaches the delegate and is recorded for the first cell.
    recorder->calls.clear();
    // The choice is made by calling the browser with the second stack and the row it belongs to.
    // The layout is not split, so the row is recorded for the first cell.
    browser->didSelectVolume(stacks->imageStacks()[1], lung);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"didSelectVolume"});
    EXPECT_EQ(tracker()->firstTrackedStudy()->seriesIndexPath(), lung);

    recorder->calls.clear();
    browser->didSelectSeriesWithIndexPath(axial, manager);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"loadImagingSession", "closeDictation"}));
}

// A row is marked when a cell's record names this study and a stack that the series at the
// recorded path really has. The cases break one condition at a time, and the second cell's record
// counts just while the layout is split.
TEST_F(OpeningStudyContentTest, RowsAreMarkedForTheStacksEachCellShows) {
    auto manager = openStudy(kChestStudy);
    ASSERT_NE(manager, nullptr);
    loadStacks({{kLungSeries, {"lung-soft"}}, {catalogue::kAxialSeries, {"axial"}}});
    const auto lung = row("2: Lung window");
    const auto axial = row("1: Axial 1.0 mm");
    const std::string key = manager->study()->getIdentifierKey();
    auto tracked = [&](const ui::IndexPath& path, const std::string& stack, const std::string& study) {
        auto info = OrvixTrackedStudyInfo::create();
        info->setSeriesIndexPath(path);
        info->setImageStackName(stack);
        info->setStudyIdentifierKey(study);
        return info;
    };
    struct Case {
        std::string name;
        OrvixTrackedStudyInfo::Ref first, second;
        bool split;
        std::vector<ui::IndexPath> marked;
    };
    // The marked paths are compared in order, first cell before second. For example, a record that
    // holds the lung row with the stack name axial marks nothing, although that stack exists in
    // the other series.
    for (const Case& c : {
             Case{"the first cell's stack", tracked(lung, "lung-soft", key), nullptr, false, {lung}},
             Case{"both cells in a split layout", tracked(lung, "lung-soft", key), tracked(axial, "axial", key), true,
                  {lung, axial}},
             Case{"the second cell only counts when split", tracked(lung, "lung-soft", key), tracked(axial, "axial", key),
                  false, {lung}},
             Case{"a stack the series does not have", tracked(lung, "axial", key), nullptr, false, {}},
             Case{"another study's record", tracked(lung, "lung-soft", "another-study"), nullptr, false, {}},
         }) {
        SCOPED_TRACE(c.name);
        viewer->split = c.split;
        tracker()->setFirstTrackedStudy(c.first);
        tracker()->setSecondTrackedStudy(c.second);
        EXPECT_EQ(browser->getIndexPathsToSelectForStudyContent(manager), c.marked);
    }
    // The same two records now answer for a stack name alone. While the layout is not split,
    // lung-soft matches through the first record and axial does not; once split is set, axial
    // matches through the second. A missing name matches nothing.
    viewer->split = false;
    tracker()->setFirstTrackedStudy(tracked(lung, "lung-soft", key));
    tracker()->setSecondTrackedStudy(tracked(axial, "axial", key));
    EXPECT_TRUE(browser->shouldSelectCellWithVolumeName(std::string("lung-soft")));
    EXPECT_FALSE(browser->shouldSelectCellWithVolumeName(std::string("axial")));
    EXPECT_FALSE(browser->shouldSelectCellWithVolumeName(std::nullopt));
    viewer->split = true;
    EXPECT_TRUE(browser->shouldSelectCellWithVolumeName(std::string("axial")));
}

// Uses a folder instead of a DICOM study, so the rows stand for documents. The photograph is
// handed over through didLoadNonDicomInstance, with no cell named because the layout is not split.
TEST_F(OpeningStudyContentTest, ASupportedDocumentReachesTheViewerAndAnUnsupportedOneNothing) {
    auto manager = openStudy(catalogue::kFolder, "Smith*");
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->seriesDataSource()->isHandlingNonDicomData());
    const auto photograph = row("Wound photograph");
    auto document = std::dynamic_pointer_cast<NonDicomInstance>(manager->objectAtIndexPath(photograph));
    ASSERT_NE(document, nullptr);
    browser->didSelectSeriesWithIndexPath(photograph, manager);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didLoadNonDicomInstance", "closeDictation"}));
    EXPECT_EQ(recorder->cells, std::vector<std::shared_ptr<ZTGuid>>{nullptr});

    // The viewer's record marks the document's row by its address.
    tracker()->firstTrackedStudy()->setImageStackName(document->loadURL());
    EXPECT_EQ(browser->getIndexPathsToSelectForStudyContent(manager), std::vector<ui::IndexPath>{photograph});

    recorder->calls.clear();
    // The type is changed on the object that the data source handed out, so loading the same row
    // again meets a type that is not supported. The calls were cleared just before, so an empty
    // list means that the delegate was not reached.
    document->setMimeType(std::string("application/msword"));
    browser->loadItemAtIndexPath(photograph, manager, nullptr);
    EXPECT_TRUE(recorder->calls.empty()) << testing::PrintToString(recorder->calls);
}

TEST_F(OpeningStudyContentTest, TheSplitPopoverClosesOnASizeTransition) {
    auto manager = openStudy(kChestStudy);
    ASSERT_NE(manager, nullptr);
    useSplitLayout();
    browser->didSelectSeriesWithIndexPath(row("1: Axial 1.0 mm"), manager);
    const auto chooser = browser->splitSelectionViewController();
    ASSERT_NE(chooser->presentingViewController(), nullptr);
    const ui::Rect bounds = ui::Screen::mainScreen()->bounds();
    // Swapping height and width gives the bounds of a turned device, which is a real change of
    // size as long as the screen is not square. The chooser has to be open beforehand, or the wait
    // below would succeed at once.
    ASSERT_TRUE(ui::transitionMainScreenToBounds({0, 0, bounds.size.height, bounds.size.width}));
    EXPECT_TRUE(pumpUntil([&] { return chooser->presentingViewController() == nullptr; }));
    EXPECT_TRUE(recorder->calls.empty()) << "closing the question chooses nothing";
}

// Tests the chooser on its own, without a study and with a delegate of its own in place of the
// browser. It is presented once in landscape and once in portrait, and the buttons are pushed
// after both presentations.
TEST_F(OpeningStudyContentTest, TheSplitChooserFollowsTheOrientationAndReportsEachPush) {
    const auto chooser = browser->splitSelectionViewController();
    ASSERT_NE(chooser, nullptr);
    struct Recorder : OrvixSplitSelectionViewControllerDelegate {
        void didSelectSplitSelectionWithIndex(long index) override { indices.push_back(index); }
        std::vector<long> indices;
    };
    auto choices = std::make_shared<Recorder>();
    chooser->setDelegate(choices);
    const auto landscape = ui::Image::imageNamed("Layout_1x2_left");
    const auto portrait = ui::Image::imageNamed("Layout_2x1_top");
    ASSERT_NE(landscape, nullptr);
    ASSERT_NE(portrait, nullptr);
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide);
        // The orientation is set before the chooser is presented, so the button images can be
        // picked when it appears. Landscape expects the left half of a 1x2 layout, portrait the
        // top half of a 2x1 layout.
        services->setLandscape(wide);
        browser->presentViewController(chooser, false);
        ASSERT_TRUE(pumpUntil([&] { return chooser->isVisible(); }));
        const auto first = chooser->firstSplitSelectionButton()->imageForState(ui::ControlStateNormal);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->renderingMode(), ui::ImageRenderingMode::AlwaysTemplate);
        // The button's image is compared by size and rendering mode and not by identity, since a
        // template version of an image need not be the same object as the one loaded here.
        EXPECT_EQ(first->size(), (wide ? landscape : portrait)->size());
        EXPECT_EQ(chooser->view()->layer()->cornerRadius(), 8);
        chooser->dismissViewControllerAnimated(false);
        // The same controller is presented again in the next pass, so its dismissal has to be
        // finished first.
        ASSERT_TRUE(pumpUntil([&] { return chooser->presentingViewController() == nullptr; }));
    }
    // Pushing both buttons twice must give 0, 1, 0, 1, one report for a push. If the second
    // presentation had connected the buttons again, entries would come in pairs, such as 0, 0, 1,
    // 1.
    for (int push = 0; push < 2; ++push) {
        chooser->firstSplitSelectionButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        chooser->secondSplitSelectionButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }
    EXPECT_EQ(choices->indices, (std::vector<long>{0, 1, 0, 1}));
}

}  // namespace
