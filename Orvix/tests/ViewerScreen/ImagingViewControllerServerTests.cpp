// The viewer screen against the reference server's imaging application: what it loads and selects for a series,
// the notice of several stacks, the waits for stacks, the layouts it leaves first, connection failures, the
// background keep-alive, memory warnings and its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Framework/ZTFramework.h"
#include "Orvix/ImagingSession/ClientEngineQualityModel.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Orvix/Models/NonDicomInstance.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Models/StudyManager.h"
#include "Orvix/Models/Volume.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "Orvix/Viewer/OrvixImageQualityViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyboardFocus.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// The expected names are built from the series' identifier and a number from 1, and are compared
// as text with what the screen sends, so they must match the server's naming exactly.
const std::string kAxialUpper = "Stack_" + kAxialSeries + "_1";
const std::string kAxialLower = "Stack_" + kAxialSeries + "_2";
const std::string kLungStack = "Stack_" + kLungSeries + "_1";

// Works for a single digit only: 7 zeros and the digit make the first group's 8 characters, 11
// zeros and the digit the last group's 12. With 10 both groups would be one character too long.
ZTGuid::Ref cellNumber(int n) {
    return ZTGuid::guidWithString("0000000" + std::to_string(n) + "-0000-4000-8000-00000000000" + std::to_string(n));
}

std::shared_ptr<Series> seriesOf(const std::string& uid) {
    auto series = Series::create();
    series->setStudyInstanceUID(kChestStudy);
    series->setSeriesInstanceUID(uid);
    return series;
}

// open() connects a session, shows the viewer and returns once the first layout has cells;
// startConnecting() stops earlier, for tests in which no layout arrives. Tests then act on the
// viewer and compare its commands in the server's record, its alerts in the recorded application
// calls and the shared session state.
class ViewerScreenTest : public ImagingSessionTest {
protected:
    // Several tests call TearDown() and SetUp() between their cases, so the pair has to be
    // repeatable on one fixture object.
    void SetUp() override {
        copyShippedResources(bundle);
        ImagingSessionTest::SetUp();
        window = ScopedUiState::keyWindow();
        window->setRootViewController(parent);
    }
    void TearDown() override {
        // A viewer that still has a parent is dismissed the regular way first; tests that already
        // dismissed it, or never showed it, pass over this.
        if (viewer && viewer->parentViewController()) dismissContentViewController(*parent, viewer);
        viewer.reset();
        window->setRootViewController(nullptr);
        ImagingSessionTest::TearDown();
    }

    // The viewer on a new imaging session of that protocol, connected as the app controller connects it (the
    // series, when given, handed over before the first layout update), shown, its cells built.
    void open(const std::string& protocol = "4.1.0", const std::shared_ptr<Series>& series = nullptr,
              bool participant = false, std::shared_ptr<Session> given = nullptr,
              const std::shared_ptr<NonDicomInstance>& item = nullptr) {
        // A given session takes precedence and the protocol is then ignored.
        startConnecting(given ? std::move(given) : makeSession(protocol));
        // The role, the series and the item are all set before the main loop runs again, so they
        // are in place when the first layout update is handled.
        if (participant) imaging->collaborationModel()->setCollaboratingType(CollaboratingTypeParticipant);
        viewer->setSeries(series);
        if (item) viewer->loadNonDicomInstance(item, nullptr);
        // Virtual time can run ahead of the server's real answers, so the response channel's
        // timeout is set to 0 whenever the virtual clock is in use.
        if (clock) imaging->framework()->client()->setResponseChannelTimeout(0);
        showContentViewController(*parent, viewer);
        auto built = [&] { return viewer->firstNonDicomLoadComplete() && firstCell(); };
        // advanceUntil() answers a negative number on failure and 0 when the condition already
        // holds, hence the comparison. A fatal failure here only leaves this helper, so callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(clock ? advanceUntil(clock, built) >= 0 : pumpUntil(built))
            << "the first layout update came and built the cells";
    }
    // The viewer on a new imaging session for the session, which starts to connect, not shown yet.
    void startConnecting(std::shared_ptr<Session> given) {
        // The viewer is created before connect(), so it is there for everything the connection
        // reports, an early failure included. The session is made current before either of them
        // exists.
        session = std::move(given);
        app->setCurrentSession(session);
        imaging = ImagingServiceController::create(session);
        controllers.push_back(imaging);
        viewer = ImagingViewController::create(session, imaging, configuration, nullptr);
        imaging->connect();
    }
    // Answers null as long as there is no viewer, no layout or no cell, so it can be polled at any
    // time during loading.
    std::shared_ptr<CellViewController> firstCell() const {
        const auto& layout = viewer ? viewer->layoutViewController() : nullptr;
        const auto& cells = layout ? layout->orderedCellViewControllers() : nullptr;
        return cells && !cells->empty() ? cells->front() : nullptr;
    }
    // Reads the whole record each time. A test that has already caused commands compares with an
    // earlier count instead of expecting a fixed one.
    std::vector<std::shared_ptr<ZTXmlElement>> commands(const std::string& type) {
        return commandsOfType(controlXml(*server, "/_control/batches"), type);
    }
    std::string text(const std::shared_ptr<ZTXmlElement>& command, const std::string& name) {
        // A missing command or child reads as empty text, so a comparison fails with a message
        // where a null pointer would crash.
        return command ? command->getChildText(name).value_or("") : std::string();
    }
    // Each alert becomes "title: message". The list grows until the recorded calls are cleared,
    // which tests do between their steps.
    std::vector<std::string> alerts() const {
        std::vector<std::string> out;
        for (const auto& call : app->callsNamed("showModalAlert"))
            out.push_back(call.arguments["title"].textValue() + ": " + call.arguments["message"].textValue());
        return out;
    }
    // The stack the view of the first cell shows, as the session's state names it.
    std::string shownStack() {
        // Goes from the cell to the view it shows and from there to the view's entry in the state.
        // Empty when there is no cell, no view or no value, so it can be polled while the state is
        // being filled.
        auto guid = firstCell() ? viewer->getViewGuidinCellGuid(*firstCell()->cellGuid()) : nullptr;
        if (!guid) return {};
        return imaging->framework()->state()->getValueWithAppStatePath("/ViewList/GUID-" + guid->stringValue() + "/SelectedImageStack")
            .value_or("");
    }
    // Under the virtual clock: moves it in small steps while the real traffic goes on, until the condition holds;
    // answers the virtual seconds it took (negative when it never held).
    double advanceUntil(const std::shared_ptr<base::VirtualClock>& clock, const std::function<bool()>& condition) {
        // At most 2000 steps of 0.01 s, so 20 virtual seconds. The condition is tested before each
        // step: one that already holds gives 0, one that holds after three steps gives 0.03. The
        // result is exact to one step, which the timing tests allow for.
        constexpr double kStep = 0.01;
        for (int step = 0; step < 2000; ++step) {
            if (pumpUntil(condition, 0.01)) return step * kStep;
            ScopedUiState::advance(clock, kStep);
        }
        return -1;
    }
    // Used to hold back and release the stacks of one series. A refused request is reported with
    // its query, so it is not mistaken for a screen that waits wrongly.
    void viewerControl(const std::string& query) {
        auto answer = server->control("POST", "/_control/viewer?session=&" + query, {}, "text/plain");
        EXPECT_EQ(answer.status, 200) << query << ": " << answer.body;
    }
    bool noticeShown() const {
        // The controller alone is not enough: the notice must also be presented by someone.
        return viewer->textViewController() && viewer->textViewController()->presentingViewController();
    }

    // The bundle and the interface state are declared before the window and the controllers, so
    // they outlive them when the fixture is destroyed.
    ScopedAppBundle bundle;
    ScopedUiState state;
    // Installed by a test before it opens the viewer: the web client's pacing of its requests reads the clock.
    std::shared_ptr<base::VirtualClock> clock;
    std::shared_ptr<ui::Window> window;
    // Made once per fixture object and used again by every SetUp(), so a viewer must be removed
    // from it before the next is shown.
    std::shared_ptr<ui::ViewController> parent = ui::ViewController::create();
    StudyBrowserConfiguration::Ref configuration = StudyBrowserConfiguration::create();
    std::shared_ptr<Session> session;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<ImagingViewController> viewer;
};

// ---------------------------------------------------------------------------------------------------- loading

TEST_F(ViewerScreenTest, TheSeriesHandedOverLoadsAtTheFirstLayoutUpdateAndItsStackIsSelectedWhole) {
    // Each case opens a viewer from scratch with its series already set, and follows it from the
    // load through the selection to the stack the view finally shows.
    struct Case {
        const char* name;
        std::string protocol;
        std::string series;
        std::string stack;   // selected
        // Number of slices in the selected stack. It is expected as the EndSlice of a selection
        // that starts at 0, so the end is the count and not the last index.
        long depth;
        std::optional<std::string> notice;
    } cases[] = {
        {"one stack", "4.1.0", kLungSeries, kLungStack, 128, std::nullopt},
        {"two stacks, none named", "4.1.0", kAxialSeries, kAxialUpper, 64, "This series contains multiple image stacks"},
        {"two stacks, a server of volumes", "2.5.0", kAxialSeries, kAxialUpper, 64, "This series contains multiple volumes"},
        {"one stack, cells named by their views", "2.3.0", kLungSeries, kLungStack, 128, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open(c.protocol, seriesOf(c.series)));
        auto loads = waitForCommands("LoadData");
        // Exactly one load: a second layout update must not load the series again.
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(text(loads[0], "SeriesInstanceUID"), c.series);
        // For 2.3.0 the target is named by another key, but the value expected under it is still
        // the cell's own identifier.
        const std::string cellKey = c.protocol == "2.3.0" ? "ViewGuid" : "CellGuid";
        EXPECT_EQ(text(loads[0], cellKey), firstCell()->cellGuid()->stringValue()) << "into the single cell";
        auto selections = waitForCommands("SelectData");
        ASSERT_EQ(selections.size(), 1u);
        // With two stacks and none named by the view, the first is taken: the series' upper 64
        // slices.
        EXPECT_EQ(text(selections[0], "VolumeName"), c.stack);
        EXPECT_EQ(text(selections[0], "StartSlice"), "0");
        EXPECT_EQ(text(selections[0], "EndSlice"), std::to_string(c.depth));
        EXPECT_EQ(text(selections[0], cellKey), firstCell()->cellGuid()->stringValue());
        if (c.notice) {
            ASSERT_TRUE(noticeShown());
            EXPECT_EQ(viewer->textViewController()->textToDisplay(), *c.notice);
            // The notice is waited for until its controller is gone, and then nothing may be left
            // presented over the viewer.
            EXPECT_TRUE(pumpUntil([&] { return !viewer->textViewController(); })) << "the notice goes by itself";
            EXPECT_FALSE(viewer->presentedViewController());
        } else {
            EXPECT_FALSE(viewer->textViewController());
        }
        // The server writes the stack it shows under the name of servers with image stacks.
        EXPECT_TRUE(pumpUntil([&] { return shownStack() == c.stack; }));
        EXPECT_TRUE(alerts().empty());
        // A new session and an empty record for the next case; without this the counts of exactly
        // one load and one selection would fail from the second case on. After the last case
        // GoogleTest's own TearDown finds a fixture that is set up again.
        TearDown();
        SetUp();
    }
}

TEST_F(ViewerScreenTest, AStackTheViewNamesIsChosenAndAParticipantChoosesNone) {
    ASSERT_NO_FATAL_FAILURE(open("4.1.0", seriesOf(kLungSeries)));
    // The first selection must have settled, or its late result could overwrite the stack that is
    // written into the state next.
    ASSERT_TRUE(pumpUntil([&] { return shownStack() == kLungStack; }));
    // The view already names the second stack of the series.
    auto view = viewer->getViewGuidinCellGuid(*firstCell()->cellGuid());
    ASSERT_TRUE(view);
    // Changes the state without a command from the screen, so the record still holds one selection
    // and the next one is the second.
    serverDiff(modified("/ViewList/GUID-" + view->stringValue() + "/SelectedImageStack", kAxialLower));
    ASSERT_TRUE(pumpUntil([&] { return shownStack() == kAxialLower; }));
    viewer->selectVolume(nullptr, seriesOf(kAxialSeries), nullptr);
    auto selections = waitForCommands("SelectData", 2);
    ASSERT_EQ(selections.size(), 2u);
    // The first test gets the upper stack for the same series; here the name in the view's state
    // decides instead. The notice still comes, as the series has two stacks all the same.
    EXPECT_EQ(text(selections[1], "VolumeName"), kAxialLower);
    EXPECT_TRUE(noticeShown());

    // A participant leaves the choice among several stacks to the host.
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(open("4.1.0", seriesOf(kAxialSeries), true));
    ASSERT_EQ(waitForCommands("LoadData").size(), 1u);
    // An absence proves something only after the moment a selection would have been made. So the
    // test waits until both stacks are listed and the application is ready, and then lets the
    // posted handlers run.
    ASSERT_TRUE(pumpUntil([&] {
        auto stacks = imaging->studyManager() ? imaging->studyManager()->volumesForSeriesUID(kAxialSeries) : nullptr;
        return stacks && stacks->size() == 2 && imaging->appStatus() == std::optional<std::string>("Ready");
    }));
    drainMainLoop();
    EXPECT_TRUE(commands("SelectData").empty());
    EXPECT_FALSE(viewer->textViewController());
    // The participant does not keep a wait open either, so no alert about missing stacks can
    // follow.
    EXPECT_TRUE(viewer->viewsPendingVolumeSelection().empty());
}

TEST_F(ViewerScreenTest, LayoutsWithoutASingle2DCellChangeTo1x1BeforeTheLoad) {
    // The rows run on one viewer, one after the other. The first two end in 1x1 by the screen's
    // own request; the last two keep the layout they were given, because a layout of several cells
    // is left alone.
    struct Case {
        const char* layout;
        bool changes;
    } cases[] = {{"3d 1x1", true}, {"MipMpr Thick Slab 1x1", true}, {"1x2", false}, {"2x2", false}};
    ASSERT_NO_FATAL_FAILURE(open("4.1.0", seriesOf(kLungSeries)));
    ASSERT_EQ(waitForCommands("SelectData").size(), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        ASSERT_EQ(server->control("POST", std::string("/_control/layout?session=&name=") + c.layout).status, 200);
        // The state changes first and the viewer rebuilds its layout after it. Both are waited
        // for, since a selection made in between could still be judged by the old layout.
        ASSERT_TRUE(pumpUntil([&] {
            return imaging->framework()->state()->getValueWithAppStatePath("/Layout/CurrentLayoutName") == c.layout &&
                   OrvixLayoutController::layoutNameForMode(viewer->layoutViewController()->viewLayoutController()->layoutMode()) ==
                       c.layout;
        }));
        // The record keeps growing over the rows, so each row counts from what was there before it
        // acted.
        const auto changes = commands("ChangeLayout").size();
        const auto selections = commands("SelectData").size();
        // The series is loaded: its stack is selected at once.
        viewer->selectVolume(nullptr, seriesOf(kLungSeries), nullptr);
        // Once the new selection is in the record, a layout change sent before it is there too, so
        // the counts below can be compared without another wait.
        ASSERT_EQ(waitForCommands("SelectData", selections + 1).size(), selections + 1);
        auto changed = commands("ChangeLayout");
        if (c.changes) {
            ASSERT_EQ(changed.size(), changes + 1);
            EXPECT_EQ(text(changed.back(), "RequestedLayoutName"), "1x1");
        } else {
            EXPECT_EQ(changed.size(), changes);
        }
    }
}

TEST_F(ViewerScreenTest, AnItemWaitingAtTheFirstLayoutUpdateLoadsIntoTheCellAndItsLayoutIsAnnounced) {
    auto item = NonDicomInstance::create();
    item->setLoadURL(server->baseURL() + "/zentile/data/documents/2.25.31415926535.9.3?frame=1");
    item->setMimeType(std::string("image/jpeg"));
    auto observer = std::make_shared<Observer>();
    // Collects the announced objects instead of a flag, so that both a second announcement and a
    // wrong object are noticed.
    std::vector<std::shared_ptr<base::Object>> completed;
    base::NotificationCenter::defaultCenter()->addObserver(observer, "com.tovanelabs.orvix.ClientDataLoadComplete", nullptr,
                                                           [&](const base::Notification& n) { completed.push_back(n.object); });
    // Whether the screen is ready once the item is sent, before any answer can come.
    std::optional<bool> readyOnItsWay;
    base::NotificationCenter::defaultCenter()->addObserver(observer, "com.tovanelabs.orvix.ClientDataLoadStarted", nullptr,
                                                           [&](const base::Notification&) {
                                                               // Reading the readiness is put off to a later turn
                                                               // of the main loop, so that it is read after the
                                                               // code that sends the item has finished, not in the
                                                               // middle of it.
                                                               base::DispatchQueue::main()->async(
                                                                   [&] { readyOnItsWay = viewer->appStatusReady(); });
                                                           });
    // Handed over with a series, before any cell exists: the item waits for the first layout update and wins.
    ASSERT_NO_FATAL_FAILURE(open("4.1.0", seriesOf(kLungSeries), false, nullptr, item));
    // The item was given before a cell existed, so the command can only be right if it was kept
    // back until the first layout update had built one.
    auto sent = waitForCommands("SelectClientData");
    ASSERT_EQ(sent.size(), 1u) << "sent once, when there is a cell to name";
    EXPECT_EQ(text(sent[0], "CellGuid"), firstCell()->cellGuid()->stringValue());
    // The item counts as the first load, although no series was loaded.
    EXPECT_TRUE(viewer->firstDicomLoadComplete());
    // The server can log the command before the main loop has run the observer's task: wait for its answer.
    ASSERT_TRUE(pumpUntil([&] { return readyOnItsWay.has_value(); }));
    EXPECT_EQ(readyOnItsWay, std::optional<bool>(false)) << "cleared while the item is on its way";

    // The item's view comes on screen in the cell: the screen is ready and announces the item, once.
    ASSERT_TRUE(pumpUntil([&] { return !completed.empty(); }));
    // Gives a second announcement or a late load the chance to appear before both are ruled out.
    drainMainLoop();
    EXPECT_TRUE(commands("LoadData").empty()) << "the series is not loaded over the item";
    EXPECT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed.front(), item);
    EXPECT_TRUE(viewer->appStatusReady());
    // The handlers refer to local variables of this test, so they are taken off before it ends.
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

// ---------------------------------------------------------------------------------------------------- waits

TEST_F(ViewerScreenTest, EachCellsWaitForStacksIsReportedOnItsOwnAndStacksListedLaterAreStillSelected) {
    // Opened in real time; the virtual clock comes afterwards, so that from here only the test
    // moves the timers.
    ASSERT_NO_FATAL_FAILURE(open());
    // Only the screen's own timers run here: nothing goes to the server.
    clock = state.installVirtualClock();
    imaging->framework()->client()->setResponseChannelTimeout(0);
    auto first = cellNumber(1);
    auto second = cellNumber(2);
    // Two cells wait for series the study manager does not list, the second two seconds after the first.
    viewer->waitForVolumesForSeriesInstanceUID(kAxialSeries, first);
    // The first wait begins at 0 s and ends at 5 s, the second begins at 2 s and ends at 7 s. The
    // steps below stop at 4.9 s, 5.1 s and 7.1 s, just before and just after each end.
    ScopedUiState::advance(clock, 2);
    viewer->waitForVolumesForSeriesInstanceUID(kLungSeries, second);
    ScopedUiState::advance(clock, 2.9);
    EXPECT_TRUE(alerts().empty());
    ScopedUiState::advance(clock, 0.2);
    drainMainLoop();
    EXPECT_EQ(alerts(), std::vector<std::string>{"Load Failed: Failed to load volume information for the series."})
        << "the first cell's wait ends 5 s after it began";
    ScopedUiState::advance(clock, 2);
    drainMainLoop();
    EXPECT_EQ(alerts().size(), 2u) << "and the second's 5 s after it began";
    // The alert reports a wait but does not cancel it: both entries stay, so stacks that are
    // listed later can still be selected.
    EXPECT_EQ(viewer->viewsPendingVolumeSelection().size(), 2u) << "both still wait";

    // Two waits that end together share one alert.
    app->clearCalls();
    viewer->waitForVolumesForSeriesInstanceUID(kAxialSeries, first);
    viewer->waitForVolumesForSeriesInstanceUID(kLungSeries, second);
    // Both waits began at the same virtual moment, so a single step passes the end of both.
    ScopedUiState::advance(clock, 5.1);
    drainMainLoop();
    EXPECT_EQ(alerts().size(), 1u);

    // A cell's new wait replaces its old one.
    app->clearCalls();
    viewer->waitForVolumesForSeriesInstanceUID(kAxialSeries, first);
    ScopedUiState::advance(clock, 3);
    viewer->waitForVolumesForSeriesInstanceUID(kLungSeries, first);
    // Now 6 s after the first wait began, which would have ended at 5 s. No alert means that its
    // timer went with it.
    ScopedUiState::advance(clock, 3);
    drainMainLoop();
    EXPECT_TRUE(alerts().empty());
    // The waits are kept by cell, so the new series has taken the old one's place in the same
    // entry.
    EXPECT_EQ(viewer->viewsPendingVolumeSelection().at(first->stringValue()), kLungSeries);
    // 5.1 s after the replacing wait began at 3 s; only this one is reported.
    ScopedUiState::advance(clock, 2.1);
    drainMainLoop();
    EXPECT_EQ(alerts().size(), 1u);
}

// ---------------------------------------------------------------------------------------------------- failures

TEST_F(ViewerScreenTest, AcquisitionRefusedOrFailedReportsItsAlertThroughTheAppController) {
    // One row per status with which the server refuses the connection; each must reach the app
    // controller as an alert action with its own title and message.
    struct Case {
        int status;
        std::string title;
        std::string message;
    } cases[] = {{503, "User Limit Reached", "Maximum number of concurrent user sessions reached."},
                 {500, "Server Error", "Could not connect to server."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        app->clearCalls();
        // Only the next acquisition fails, so every case asks for its own failure.
        ASSERT_EQ(server->control("POST", "/_control/acquire?count=1&fail=" + std::to_string(c.status)).status, 200);
        // open() is of no use here, because it waits for cells and a refused session never gets
        // any.
        startConnecting(makeSession());
        showContentViewController(*parent, viewer);
        ASSERT_TRUE(pumpUntil([&] { return !app->callsNamed("performAction").empty(); }));
        const auto calls = app->callsNamed("performAction");
        // A copy of the value, which keeps the dictionary alive for the reference taken from it
        // below.
        const base::Value action = calls.front().arguments["action"];
        ASSERT_TRUE(action.dictionary());
        const base::Dictionary& alert = *action.dictionary();
        // The action's type and the alert's tag are compared as plain numbers; the next test uses
        // the same type number to recognise this alert.
        EXPECT_EQ(alert["WorkflowActionType"].integerValue(), 21);
        EXPECT_EQ(alert["AlertTag"].integerValue(), 3);
        EXPECT_EQ(alert["AlertTitle"].textValue(), c.title);
        EXPECT_EQ(alert["AlertMessage"].textValue(), c.message);
        EXPECT_EQ(alert["AlertPositiveActionTitle"].textValue(), "OK");
        const auto& spinner = viewer->layoutViewController()->progressSpinner();
        // No spinner, one whose view was never loaded and a hidden one all count as stopped.
        // isViewLoaded() is asked first, so the check does not itself bring the view into being.
        EXPECT_TRUE(!spinner || !spinner->isViewLoaded() || spinner->view()->isHidden()) << "the progress display stops";
        TearDown();
        SetUp();
    }
}

TEST_F(ViewerScreenTest, ASessionEndedWhileItConnectsShowsNoServerError) {
    // The answer is delayed by 1.5 s, so the session is certain to be still connecting when it is
    // ended below.
    ASSERT_EQ(server->control("POST", "/_control/acquire?count=1&delayMs=1500").status, 200);
    startConnecting(makeSession());
    showContentViewController(*parent, viewer);
    ASSERT_TRUE(imaging->zt4Connecting());
    imaging->disconnect();
    // The status is read straight after disconnect(), without pumping the loop: the cancellation
    // is recorded at once and not when the server's late answer arrives.
    EXPECT_EQ(imaging->ztConnectionStatusCode(), ImagingServiceConnectionCancelledStatusCode);
    drainMainLoop();
    // Other actions may be reported; only the alert type is ruled out. An action without a
    // dictionary passes.
    for (const auto& call : app->callsNamed("performAction")) {
        const auto* action = call.arguments["action"].dictionary();
        EXPECT_FALSE(action && (*action)["WorkflowActionType"].integerValue() == 21) << call.arguments["action"].description();
    }
    // The request that was cut short must be taken off the activity count too, or the session
    // would look busy for good.
    EXPECT_EQ(imaging->networkActivityCount(), 0);
}

// ---------------------------------------------------------------------------------------------------- lifecycle

TEST_F(ViewerScreenTest, GoingToTheBackgroundWhileConnectedKeepsTheApplicationRunningForTheKeepAlive) {
    // A running application is needed for background tasks, and it is shared by the whole process,
    // so it is taken away again at the end.
    auto application = ui::Application::create();
    ui::Application::setSharedApplication(application);
    application->finishLaunching();
    ASSERT_NO_FATAL_FAILURE(open());
    clock = state.installVirtualClock();
    imaging->framework()->client()->setResponseChannelTimeout(0);
    // Far above the 190 s the test covers, so the task ends by the keep-alive's own timing and not
    // because the allowance ran out.
    application->setBackgroundTimeAllowance(600);
    application->enterBackground();
    ASSERT_EQ(application->activeBackgroundTaskCount(), 1u);
    // In steps, as time passes for the session's own timers.
    auto pass = [&](double seconds) {
        // Moves at most 10 s at a time: 189 s are 18 steps of 10 and one of 9. One single jump
        // would pass many of the session's timers at once.
        for (; seconds > 0; seconds -= 10) ScopedUiState::advance(clock, std::min(seconds, 10.0));
    };
    pass(189);
    EXPECT_EQ(application->activeBackgroundTaskCount(), 1u) << "the keep-alive runs 180 s and ends 10 s later";
    // From 189 s to 190.2 s, just past the 180 s of keep-alive and the 10 s after it.
    pass(1.2);
    EXPECT_EQ(application->activeBackgroundTaskCount(), 0u);
    application->enterForeground();

    // Not connected: no task.
    viewer->disconnectAndCleanup();
    // The disconnection takes a while to complete. Entering the background earlier would still
    // find a connected client and start a task.
    ASSERT_TRUE(pumpUntil([&] { return !imaging->ztClientIsConnected(); }));
    application->enterBackground();
    EXPECT_EQ(application->activeBackgroundTaskCount(), 0u);
    application->enterForeground();
    ui::Application::setSharedApplication(nullptr);
}

TEST_F(ViewerScreenTest, AfterAMemoryWarningASeriesStillLoadsAndIsSelected) {
    ASSERT_NO_FATAL_FAILURE(open());
    // The warning comes before any series is chosen, so the load, its completion and the selection
    // all have to work with what the screen kept.
    viewer->didReceiveMemoryWarning();
    viewer->selectVolume(nullptr, seriesOf(kLungSeries), nullptr);
    ASSERT_EQ(waitForCommands("LoadData").size(), 1u);
    auto selections = waitForCommands("SelectData");
    ASSERT_EQ(selections.size(), 1u) << "the completed load still reaches the screen";
    EXPECT_EQ(text(selections[0], "VolumeName"), kLungStack);
}

// A desktop's Escape over the viewer closes the menu and the study browser; Delete asks to delete the selected
// measurement, as the measurement bar's trash item does; both wherever the pointer is over the screen.
TEST_F(ViewerScreenTest, EscapeClosesTheMenuAndDeleteDeletesTheMeasurement) {
    // Only the closing request is counted; the other two requests are accepted and ignored.
    class ClosingDelegate : public OrvixWorkflowControllerDelegate {
    public:
        void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>&) override {}
        void dismissPresentedViewController(ui::ViewController&) override {}
        void closeImageViewerMenuAndStudyBrowser() override { ++closes; }
        int closes = 0;
    };
    ASSERT_NO_FATAL_FAILURE(open());
    auto delegate = std::make_shared<ClosingDelegate>();
    viewer->setDelegate(delegate);
    int deletes = 0;
    auto observer = std::make_shared<Observer>();
    base::NotificationCenter::defaultCenter()->addObserver(observer, kDeleteSelectedMeasurementNotification, nullptr,
                                                           [&](const base::Notification&) { ++deletes; });
    // The key helper takes a point in the window, so the centre of the viewer is converted from
    // the view's own coordinates.
    const auto centre = viewer->view()->convertPointToView(viewer->view()->bounds().center(), window.get());
    // The second pass gives no pointer position at all, and both keys must still be handled.
    for (const auto& at : {std::optional<ui::Point>(centre), std::optional<ui::Point>()}) {
        SCOPED_TRACE(at ? "over a cell" : "the pointer elsewhere");
        EXPECT_TRUE(ui::pressKeyCommand(window, at, ui::KeyCommand::Escape));
        EXPECT_TRUE(ui::pressKeyCommand(window, at, ui::KeyCommand::Delete));
    }
    // One for each of the two passes.
    EXPECT_EQ(delegate->closes, 2);
    EXPECT_EQ(deletes, 2);
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(ViewerScreenTest, DestroyingTheScreenEndsTheRemoteSessionAndNoWaitFiresAfter) {
    ASSERT_NO_FATAL_FAILURE(open());
    clock = state.installVirtualClock();
    imaging->framework()->client()->setResponseChannelTimeout(0);
    // Leaves a wait running when the screen goes; its timer is due at 5 s, inside the 10 s that
    // pass at the end.
    viewer->waitForVolumesForSeriesInstanceUID(kAxialSeries, cellNumber(1));
    std::weak_ptr<ImagingViewController> gone = viewer;
    dismissContentViewController(*parent, viewer);
    // With the parent's reference dropped and this one reset, nothing else may own the viewer, the
    // pending timer and the imaging session included.
    viewer.reset();
    EXPECT_TRUE(gone.expired());
    // The session goes with its only connection's DELETE.
    EXPECT_TRUE(pumpUntil([&] {
        auto sessions = controlXml(*server, "/_control/sessions");
        return sessions && sessions->childForName("session") == nullptr;
    })) << "the server sees the session's DELETE";
    ScopedUiState::advance(clock, 10);
    // An alert from a timer that outlived the screen would be posted to the main loop, so the loop
    // is emptied before the check.
    drainMainLoop();
    EXPECT_TRUE(alerts().empty());
}

// ---------------------------------------------------------------------------------------------------- stack timing

// The server holds a series' stacks back after its load and lists them when released: the screen waits for them
// on its own clock.
TEST_F(ViewerScreenTest, StacksListedAfterTheLoadAreSelectedAndThoseThatNeverComeAreReportedAt5s) {
    // The first case releases the stacks inside the 5 s limit and must stay without an alert; the
    // second lets the limit pass, expects the alert and only then releases.
    struct Case {
        const char* name;
        double releaseAfter;  // seconds after the load, or < 0: not before the alert
    } cases[] = {{"released after 3 s", 3.0}, {"never (released after the alert)", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Installed before open(), so the viewer and its session live on the virtual clock from
        // the start and open() itself waits by advancing it.
        clock = state.installVirtualClock();
        ASSERT_NO_FATAL_FAILURE(open());
        // Held before the series is chosen, or the stacks could be listed together with the load
        // and no wait would begin.
        viewerControl("holdStacks=" + kAxialSeries);
        viewer->selectVolume(nullptr, seriesOf(kAxialSeries), nullptr);
        // The pending entry appears when the wait begins, so the times below count from here, give
        // or take one step of 0.01 s.
        ASSERT_GE(advanceUntil(clock, [&] { return !viewer->viewsPendingVolumeSelection().empty(); }), 0)
            << "the load completed";
        auto selected = [&] { return commands("SelectData").size() == 1; };
        if (c.releaseAfter >= 0) {
            ScopedUiState::advance(clock, c.releaseAfter);
            viewerControl("releaseStacks=" + kAxialSeries);
            const double took = advanceUntil(clock, selected);
            ASSERT_GE(took, 0);
            // The release itself takes virtual time to come through. 3 s plus that time has to
            // stay below the limit, or the missing alert would prove nothing.
            ASSERT_LT(c.releaseAfter + took, 4.9) << "selected within the wait";
            // Passes the end of the original wait, whose timer must have been stopped by the
            // selection.
            ScopedUiState::advance(clock, 5);
            drainMainLoop();
            EXPECT_TRUE(alerts().empty());
        } else {
            // 4.88 s and then 0.15 s more: the limit of 5 s lies between 4.88 and 5.03, which
            // leaves room for the uncertain start of the wait.
            ScopedUiState::advance(clock, 4.88);
            drainMainLoop();
            EXPECT_TRUE(alerts().empty());
            ScopedUiState::advance(clock, 0.15);
            drainMainLoop();
            EXPECT_EQ(alerts(), std::vector<std::string>{"Load Failed: Failed to load volume information for the series."})
                << "at 5.0 s";
            viewerControl("releaseStacks=" + kAxialSeries);
            ASSERT_GE(advanceUntil(clock, selected), 0) << "a later release still selects";
        }
        EXPECT_EQ(text(commands("SelectData").front(), "VolumeName"), kAxialUpper);
        EXPECT_TRUE(viewer->viewsPendingVolumeSelection().empty());
        // The next case needs a server that does not hold or list this series yet, and a record
        // without a selection.
        TearDown();
        SetUp();
    }
}

TEST_F(ViewerScreenTest, TwoCellsOfASplitLayoutWaitEachOnItsOwnAndBothAreSelectedOnRelease) {
    clock = state.installVirtualClock();
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_EQ(server->control("POST", "/_control/layout?session=&name=1x2").status, 200);
    // The layout is changed by the server, so both cells must have been built before they can be
    // named as targets.
    ASSERT_GE(advanceUntil(clock, [&] {
        const auto& cells = viewer->layoutViewController()->orderedCellViewControllers();
        return cells && cells->size() == 2;
    }), 0);
    // The list is copied, so the two cells can still be named if the layout replaces its own list.
    const auto cells = *viewer->layoutViewController()->orderedCellViewControllers();
    viewerControl("holdStacks=" + kAxialSeries);
    viewerControl("holdStacks=" + kLungSeries);
    viewer->selectVolume(nullptr, seriesOf(kAxialSeries), cells[0]->cellGuid());
    // Marks the beginning of the first cell's wait, from which the sums below are counted.
    ASSERT_GE(advanceUntil(clock, [&] { return viewer->viewsPendingVolumeSelection().size() == 1; }), 0);
    ScopedUiState::advance(clock, 2);
    viewer->selectVolume(nullptr, seriesOf(kLungSeries), cells[1]->cellGuid());
    const double took = advanceUntil(clock, [&] { return viewer->viewsPendingVolumeSelection().size() == 2; });
    ASSERT_GE(took, 0);
    // The second wait begins 2 s + took after the first. Below 2.5 this is still inside the first
    // one's 5 s, and the next step of 3.1 - took stays positive.
    ASSERT_LT(took, 2.5);
    // 2 + took + 3.1 - took = 5.1 s since the first wait began, however long the second load took.
    // The second has then run for 3.1 - took.
    ScopedUiState::advance(clock, 3.1 - took);
    drainMainLoop();
    EXPECT_EQ(alerts().size(), 1u) << "the first cell's wait ends";
    // Brings the second wait to 3.1 - took + 2 + took = 5.1 s, just past its own end.
    ScopedUiState::advance(clock, 2 + took);
    drainMainLoop();
    EXPECT_EQ(alerts().size(), 2u) << "and the second cell's is reported too";

    viewerControl("releaseStacks=" + kAxialSeries);
    viewerControl("releaseStacks=" + kLungSeries);
    ASSERT_GE(advanceUntil(clock, [&] { return commands("SelectData").size() == 2; }), 0);
    auto selections = commands("SelectData");
    ASSERT_EQ(selections.size(), 2u);
    std::vector<std::pair<std::string, std::string>> selected;
    // The two selections may be sent in either order, so the pairs of stack and cell are sorted
    // before they are compared. Pairing them shows that each stack went to the cell that had asked
    // for it.
    for (const auto& selection : selections) selected.emplace_back(text(selection, "VolumeName"), text(selection, "CellGuid"));
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::pair<std::string, std::string>>{
                            {kAxialUpper, cells[0]->cellGuid()->stringValue()},
                            {kLungStack, cells[1]->cellGuid()->stringValue()}}));
    EXPECT_TRUE(viewer->viewsPendingVolumeSelection().empty());
}

// ---------------------------------------------------------------------------------------------------- image quality

TEST_F(ViewerScreenTest, TheServersNonZeroQualitiesSeedTheModelAndThePopoverShowsAndWritesBackTheModelsValues) {
    // The server entry's interactive quality 0 leaves the model's as the server has it (50).
    session = makeSession();
    // Zero means that the entry has no value of its own for this quality, so only the 80 is taken
    // over and sent.
    session->server()->setInteractiveQuality(0);
    session->server()->setFullQuality(80);
    ASSERT_NO_FATAL_FAILURE(open("4.1.0", nullptr, false, session));
    // The full quality reaching the server shows that the entry's values have been applied, so the
    // interactive one can then be checked at once.
    ASSERT_TRUE(pumpUntil([&] { return serverValue("Zentile/FullQuality") == std::optional<std::string>("80"); }));
    EXPECT_EQ(serverValue("Zentile/InteractiveQuality"), std::optional<std::string>("50"));
    serverDiff(modified("/MinJpegQuality", "20") + modified("/MaxJpegQuality", "95"));
    // The popover takes its range from the model, so the new bounds must have arrived there before
    // it is opened.
    ASSERT_TRUE(pumpUntil([&] { return imaging->qualityModel()->lowestJpegQuality() == 20; }));

    viewer->jpegQualityMenuSelected();
    const auto& panel = viewer->featuresManager()->imageQualityViewController();
    ASSERT_TRUE(panel->presentingViewController()) << "shown as a popover";
    EXPECT_EQ(panel->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(panel->preferredContentSize(), (ui::Size{320, 200}));
    auto popover = panel->popoverPresentationController();
    EXPECT_EQ(popover->permittedArrowDirections(), static_cast<unsigned>(ui::PopoverArrowDirectionUp));
    EXPECT_EQ(popover->sourceView(), viewer->view());
    // One point in the middle of the view's top edge, so the popover hangs below it with its arrow
    // pointing up.
    EXPECT_EQ(popover->sourceRect(), (ui::Rect{viewer->view()->bounds().width() * 0.5, 0, 1, 1}));
    EXPECT_TRUE(panel->isVisible());
    // The bounds came first: neither value was clamped to the panel's earlier range.
    EXPECT_FLOAT_EQ(panel->minQuality(), 20);
    EXPECT_FLOAT_EQ(panel->maxQuality(), 95);
    EXPECT_FLOAT_EQ(panel->interactiveQuality(), 50);
    EXPECT_FLOAT_EQ(panel->finalQuality(), 80);

    // What the panel holds when the user closes it goes to the model, truncated.
    panel->setInteractiveQuality(30.6f);
    panel->setFinalQuality(74.9f);
    // Stands for the user's touch outside the popover, the way of closing that writes the values
    // back.
    popover->dismissalViewTouched();
    EXPECT_FALSE(panel->presentingViewController());
    EXPECT_FALSE(panel->isVisible());
    // Cut and not rounded: 30.6 becomes 30 and 74.9 becomes 74, where rounding would give 31 and
    // 75.
    EXPECT_EQ(imaging->qualityModel()->interactiveQuality(), 30);
    EXPECT_EQ(imaging->qualityModel()->fullQuality(), 74);
    EXPECT_TRUE(pumpUntil([&] {
        return serverValue("Zentile/FullQuality") == std::optional<std::string>("74") &&
               serverValue("Zentile/InteractiveQuality") == std::optional<std::string>("30");
    })) << "and reaches the server";

    // A panel closed by code is not written back: only the user's dismissal counts.
    viewer->jpegQualityMenuSelected();
    panel->setFinalQuality(60);
    panel->dismissViewControllerAnimated(false);
    // Still the 74 from the user's dismissal; the 60 set on the panel is dropped with it.
    EXPECT_EQ(imaging->qualityModel()->fullQuality(), 74);
}

}  // namespace
}  // namespace orvixtest::imaging
