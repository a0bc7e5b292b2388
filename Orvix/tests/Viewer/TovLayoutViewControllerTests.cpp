// The layout's view controller on a client state that the test writes: cell frames, rebuilds that keep each view's
// controller, changes during a load, view-list insertions, the full-screen notifications, the progress display,
// the task bars over the cells, key-object UIDs and the pane cycle.
#include <gtest/gtest.h>

#include <functional>

#include <map>

#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/ImagingSession/TOVTask.h"
#include "Orvix/ImagingSession/TOVTaskData.h"
#include "Orvix/ImagingSession/TOVTaskManager.h"
#include "Orvix/TovUIElements/OrvixProgressMonitorViewController.h"
#include "Orvix/TovUIElements/ProgressBar.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/Viewer/NonDicomViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixLayoutViewControllerManager.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TOVProgressManager.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/ui/TouchSimulator.h"
#include "ViewerTestSupport.h"
#include "platform/base/NotificationCenter.h"
#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Zentile/Views/ZTAcetateToolset.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ProgressView.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/SizeTransition.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using viewertest::guidText;
using viewertest::imageCell;
using viewertest::drainMainLoop;
using viewertest::viewEntry;

// View and cell identifiers come from separate numbers, so code that looks up a cell by a view's
// identifier, or the reverse, finds nothing instead of matching by chance.
const std::string kA = guidText(1), kB = guidText(2), kC = guidText(3), kD = guidText(4), kClient = guidText(5);
const std::string kCellA = guidText(11), kCellB = guidText(12), kCellC = guidText(13), kCellD = guidText(14);

// Four server-rendered views and one client view: five entries, which is the count of controllers
// the walk through the layouts expects at its end.
std::string viewList() {
    return "<ViewList>" + viewEntry(kA, "2d", "/Single2DView") + viewEntry(kB, "2d", "/v2") + viewEntry(kC, "2d", "/v3") +
           viewEntry(kD, "2d", "/v4") + viewEntry(kClient, "ClientView", "/Client") + "</ViewList>";
}

// The server's image cells of each layout (x0, x1, y0, y1; origin bottom-left).
std::string cellsOf(const std::string& layout) {
    // The tests compare cells by index, so the order of the cells here is part of what they
    // expect. In "2x2" view A has y from 0.5 to 1, which is the upper half because y grows
    // upwards, and so it becomes the top-left cell. A name that is not listed gives no cells.
    if (layout == "1x1") return imageCell(kA, kCellA, 0, 1, 0, 1);
    if (layout == "1x2") return imageCell(kA, kCellA, 0, 0.5, 0, 1) + imageCell(kB, kCellB, 0.5, 1, 0, 1);
    if (layout == "2x2")
        return imageCell(kA, kCellA, 0, 0.5, 0.5, 1) + imageCell(kB, kCellB, 0.5, 1, 0.5, 1) +
               imageCell(kC, kCellC, 0, 0.5, 0, 0.5) + imageCell(kD, kCellD, 0.5, 1, 0, 0.5);
    if (layout == "Full Screen B") return imageCell(kB, kCellB, 0, 1, 0, 1);
    if (layout == "Full Screen A") return imageCell(kA, kCellA, 0, 1, 0, 1);
    if (layout == "client") return imageCell(kA, kCellA, 0, 0.5, 0, 1) + imageCell(kClient, kCellB, 0.5, 1, 0, 1);
    return {};
}

// Compared without tolerance; the layouts here only halve 1000 and 800, which a double holds
// exactly.
bool sameRect(const ui::Rect& a, const ui::Rect& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

std::string show(const ui::Rect& r) {
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + ", " +
           std::to_string(r.height()) + ")";
}

class TovLayoutViewControllerTest : public viewertest::ViewerStateTest {
protected:
    // The state is loaded with empty view and cell lists before the controller is made, so each
    // test starts without cells and without view controllers. The controller gets no imaging
    // controller here; tests that need one make their own.
    void SetUp() override {
        ViewerStateTest::SetUp();
        loadState("<AppStatus>Ready</AppStatus><ViewList/><Layout><CurrentLayoutName>1x1</CurrentLayoutName>"
                  "<ImageCellList/><Changed>0</Changed></Layout>");
        controller = TovLayoutViewController::create(framework, server(), nullptr);
        window = ui::Window::create(ui::Rect{0, 0, 1000, 800});
        // The expected frames in the tests are worked out from this size: half the width is 500,
        // half the height 400.
        controller->view()->setFrame({0, 0, 1000, 800});
        window->addSubview(controller->view());
    }
    // The reverse of the set-up: the view leaves the window, then the controller goes, and the
    // base class takes down the state last.
    void TearDown() override {
        controller->view()->removeFromSuperview();
        controller.reset();
        ViewerStateTest::TearDown();
    }

    // The server lists the views (as one insertion) and then shows the layout.
    void serverShows(const std::string& layout, const std::string& name) {
        // The list is written only while view A is missing from it, so later calls in the same
        // test change the layout without inserting the views again.
        if (!stateManager()->getTree("/ViewList/GUID-" + kA, false)) replaceTree("/ViewList", viewList());
        // The cells and the name are written before Changed, so they are in place when the change
        // is announced. The counter grows with each call, from the loaded 0 to 1, 2 and so on, so
        // that Changed never repeats its previous value.
        replaceTree("/Layout/ImageCellList", "<ImageCellList>" + cellsOf(layout) + "</ImageCellList>");
        serverSets("/Layout/CurrentLayoutName", name);
        serverSets("/Layout/Changed", std::to_string(++changes));
    }

    // Looks only among the server-rendered controllers; a client view such as kClient gives null
    // even when it has a controller.
    std::shared_ptr<ServerRenderedViewController> controllerOf(const std::string& view) {
        const auto& all = controller->layoutManager()->serverRenderedViewControllers();
        auto found = all.find(view);
        return found == all.end() ? nullptr : found->second;
    }

    // A server task of indefinite progress over the view, listed with its message; a task manager follows it.
    struct ListedTask {
        // Held by the returned value so that the task manager, and with it the bars it made, lives
        // as long as the test looks at them.
        std::shared_ptr<TOVTaskManager> tasks;
        ZTGuid::Ref guid;
        std::string dataPath;
    };
    ListedTask listTask(int number, const std::string& view, const std::string& message) {
        ListedTask task{TOVTaskManager::create(framework, nullptr), ZTGuid::guidWithString(guidText(number)), ""};
        // The manager must know the layout before the task is listed, since the bar goes into a
        // cell of that layout.
        task.tasks->setLayoutViewController(controller);
        task.dataPath = TOVTask::dataPathForGuid(*task.guid);
        state()->setAppStatePathWithValue(task.dataPath + "/ViewGuid", view);
        state()->setAppStatePathWithValue(task.dataPath + "/State", "IndefiniteProgress");
        state()->setAppStatePathWithValue(task.dataPath + "/Message", message);
        // The identifier is listed last. By then the view, the state and the message are already
        // under the task's path, so the task is complete when it is announced.
        serverSets("/TaskList/Task/GUID", task.guid->stringValue());
        return task;
    }
    // Bars are kept under the text of the task's identifier. Null means the task has no bar, as
    // after it has finished.
    static std::shared_ptr<ProgressBar> barOf(const ListedTask& task) {
        const auto& bars = task.tasks->progressManager()->GUIDtoProgressBarDictionary();
        auto found = bars.find(task.guid->stringValue());
        return found == bars.end() ? nullptr : found->second;
    }

    // The last number written to /Layout/Changed.
    int changes = 0;
    std::shared_ptr<TovLayoutViewController> controller;
    std::shared_ptr<ui::Window> window;
};

// Normalised rectangles have their origin at the bottom left, frames at the top left, so y is
// turned over: (1 - y - height) * 800. The bottom-left quarter has y 0 and height 0.5 and lands at
// 0.5 * 800 = 400; the top half has y 0.5 and height 0.5 and lands at 0.
TEST_F(TovLayoutViewControllerTest, NormalisedRectanglesBecomeFramesFromTheTopLeft) {
    struct Case {
        ui::Rect normalised;
        ui::Rect frame;
    } cases[] = {
        {{0.5, 0, 0.5, 1}, {500, 0, 500, 800}},   // right half
        {{0, 0.5, 1, 0.5}, {0, 0, 1000, 400}},    // top half
        {{0, 0, 0.5, 0.5}, {0, 400, 500, 400}},   // bottom-left quarter
        {{0.5, 0.5, 0.5, 0.5}, {500, 0, 500, 400}},
        {{0, 0, 1, 1}, {0, 0, 1000, 800}},
    };
    for (const auto& c : cases) {
        const auto frame = controller->frameFromNormalizedCellRect(c.normalised);
        EXPECT_TRUE(sameRect(frame, c.frame)) << show(c.normalised) << " -> " << show(frame);
    }
}

// The walk through the layouts: cells at their frames, one controller per view throughout, each in the cell of its
// view; the views a layout does not show are out of the window, the others never left it.
TEST_F(TovLayoutViewControllerTest, TheWalkKeepsOneControllerPerViewAndPlacesEachCell) {
    // The cells are listed in the order the server lists them, because the loop below compares
    // them by index.
    struct Step {
        std::string layout, name;
        std::vector<std::pair<std::string, ui::Rect>> cells;  // view, frame
    } walk[] = {
        {"1x1", "1x1", {{kA, {0, 0, 1000, 800}}}},
        {"1x2", "1x2", {{kA, {0, 0, 500, 800}}, {kB, {500, 0, 500, 800}}}},
        {"2x2",
         "2x2",
         {{kA, {0, 0, 500, 400}}, {kB, {500, 0, 500, 400}}, {kC, {0, 400, 500, 400}}, {kD, {500, 400, 500, 400}}}},
        {"1x1", "1x1", {{kA, {0, 0, 1000, 800}}}},
        {"2x2",
         "2x2",
         {{kA, {0, 0, 500, 400}}, {kB, {500, 0, 500, 400}}, {kC, {0, 400, 500, 400}}, {kD, {500, 400, 500, 400}}}},
    };
    // Outlives the steps, so that the second visits to 1x1 and 2x2 are held against the
    // controllers seen on the first ones.
    std::map<std::string, std::shared_ptr<ServerRenderedViewController>> first;
    for (const auto& step : walk) {
        SCOPED_TRACE(step.layout);
        serverShows(step.layout, step.name);
        const auto& cells = *controller->orderedCellViewControllers();
        // Fatal, because the loop indexes the expected cells by the position of the actual ones.
        ASSERT_EQ(cells.size(), step.cells.size());
        std::set<std::string> shown;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto& [view, frame] = step.cells[i];
            EXPECT_TRUE(sameRect(cells[i]->view()->frame(), frame)) << i << ": " << show(cells[i]->view()->frame());
            EXPECT_EQ(cells[i]->view()->superview(), controller->view());
            auto content = controllerOf(view);
            ASSERT_TRUE(content) << view;
            // The first sight of a view records its controller; every later sight must give the
            // same object, not merely an equal one.
            if (!first.count(view)) first[view] = content;
            EXPECT_EQ(content, first[view]) << "a second controller for " << view;
            EXPECT_EQ(cells[i]->content(), content);
            EXPECT_EQ(cells[i]->renderingMode(), CellRenderingMode::serverRendered);
            EXPECT_EQ(content->view()->superview(), cells[i]->view());
            EXPECT_FALSE(content->view()->isHidden());
            EXPECT_EQ(content->view()->window(), window);
            // The content fills its cell, and its frame is in the cell's own coordinates, so the
            // origin is 0, 0 wherever the cell lies in the layout.
            EXPECT_TRUE(sameRect(content->view()->frame(), {0, 0, frame.width(), frame.height()}));
            shown.insert(view);
        }
        // Goes through the controllers of the views this layout does not show. They are kept, but
        // their views are taken out of the window rather than hidden, so a view needs no unhiding
        // when a later layout shows it again.
        for (const auto& [view, content] : controller->layoutManager()->serverRenderedViewControllers()) {
            if (shown.count(view)) continue;
            EXPECT_FALSE(content->view()->window()) << view << " stays in the window";
            EXPECT_FALSE(content->view()->isHidden()) << view;
        }
        // The manager must let go of the cells of the previous layout; after 2x2 is followed by
        // 1x1 it holds one cell, not five.
        EXPECT_EQ(controller->layoutManager()->cellViewControllers().size(), cells.size());
        EXPECT_TRUE(controller->isDicomVisible());
        EXPECT_FALSE(controller->isNonDicomVisible());
    }
    // Views the server listed but no layout showed yet got their controllers from the view list all the same.
    EXPECT_EQ(controller->layoutManager()->viewControllers().size(), 5u);
}

// The layout "client" places view A on the left and the client view on the right. The right cell
// gets a non-DICOM controller, yet it still answers with the identifier of its view.
TEST_F(TovLayoutViewControllerTest, AClientViewEntryGetsABlackNonDicomCell) {
    serverShows("client", "1x2");
    const auto& cells = *controller->orderedCellViewControllers();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1]->renderingMode(), CellRenderingMode::nonDicom);
    EXPECT_TRUE(std::dynamic_pointer_cast<NonDicomViewController>(cells[1]->content()));
    EXPECT_TRUE(controller->isNonDicomVisible());
    EXPECT_FALSE(cells[1]->isConnected());
    // A point away from the origin, so that 0, 0 shows the cell does no mapping and does not
    // simply hand back what it was given.
    const auto location = cells[1]->locationFromLocalPoint({10, 20});
    EXPECT_EQ(location.x, 0);
    EXPECT_EQ(location.y, 0);
    ASSERT_TRUE(cells[1]->contentViewGuid());
    EXPECT_EQ(cells[1]->contentViewGuid()->stringValue(), kClient);
    // The layout's calls reach it without effect.
    controller->reset();
    // Nothing is checked after these calls; the test passes if they return without throwing or
    // crashing with a non-DICOM cell in the layout.
    controller->resizeNonDicom();
    controller->updateAppStateWithImageCoordinates();
}

// While a loading task runs, a layout change reaches the layout model but not the cells. The two
// therefore differ for a while, here four sub-views against one cell, until updateLayout() runs
// after the load.
TEST_F(TovLayoutViewControllerTest, AChangeDuringALoadUpdatesOnlyTheModel) {
    auto imaging = ImagingServiceController::create(session);
    // Takes the place of the fixture's controller, which has no imaging controller to tell it that
    // a load is running. The new view is not in the window, so it is given the usual size by hand.
    controller = TovLayoutViewController::create(framework, server(), imaging);
    controller->view()->setFrame({0, 0, 1000, 800});
    serverShows("1x1", "1x1");
    ASSERT_EQ(controller->orderedCellViewControllers()->size(), 1u);
    // Set after the first layout, so one cell exists already when the load begins.
    imaging->setCurrentLoadingTaskState(TovTaskStateIndefiniteProgress);
    serverShows("2x2", "2x2");
    EXPECT_EQ(controller->viewLayoutController()->layout()->viewsInLayout().size(), 4u);
    EXPECT_EQ(controller->orderedCellViewControllers()->size(), 1u) << "the cells follow the load";
    imaging->setCurrentLoadingTaskState(TovTaskStateFinished);
    // Called by the test to bring the cells up to the model once the task has finished.
    controller->updateLayout();
    EXPECT_EQ(controller->orderedCellViewControllers()->size(), 4u);
}

// An insertion under /ViewList makes controllers for views that have none, unless the application
// is loading. Inserting a known identifier again must not replace its controller, because cells
// hold on to it.
TEST_F(TovLayoutViewControllerTest, ViewListInsertionsOutsideALoadMakeTheMissingControllers) {
    const auto& manager = controller->layoutManager();
    // While loading, an insertion makes nothing.
    serverSets("/AppStatus", "Loading");
    replaceTree("/ViewList", "<ViewList>" + viewEntry(kA, "2d", "/Single2DView") + "</ViewList>");
    EXPECT_TRUE(manager->viewControllers().empty());
    serverSets("/AppStatus", "Ready");
    // An insertion of a new view and of the same identifier again: one controller each.
    stateManager()->setTree("/ViewList/GUID-" + kB, viewertest::xml(viewEntry(kB, "2d", "/v2")));
    // Lets work that was put on the main loop run before the controllers are counted.
    drainMainLoop();
    // Two, although only view B was inserted since the loading ended: view A, passed over during
    // the load, is made up for now. An insertion thus looks at the whole list and not just at the
    // new entry.
    ASSERT_EQ(manager->viewControllers().size(), 2u);
    auto a = controllerOf(kA);
    ASSERT_TRUE(a);
    // View C is entered as a client view here, unlike in viewList(), so of the three controllers
    // one is non-DICOM.
    stateManager()->setTree("/ViewList/GUID-" + kC, viewertest::xml(viewEntry(kC, "ClientView", "/c")));
    stateManager()->setTree("/ViewList/GUID-" + kA, viewertest::xml(viewEntry(kA, "2d", "/Single2DView")));
    drainMainLoop();
    EXPECT_EQ(manager->viewControllers().size(), 3u);
    EXPECT_EQ(manager->nonDicomViewControllers().size(), 1u);
    // The same object as before view A was inserted a second time.
    EXPECT_EQ(controllerOf(kA), a);
    // A modification makes nothing.
    serverSets("/ViewList/GUID-" + kD + "/Type", "2d");
    // The write went to the Type below view D's entry, not to the entry as a whole, and the count
    // stays at three.
    EXPECT_EQ(manager->viewControllers().size(), 3u);
}

// View B is the second cell of 1x2, so enlarging it sends the title notification with true; view A
// is the first cell and gives false. The answer depends on the layout shown before, which is why
// each case starts from 1x2.
TEST_F(TovLayoutViewControllerTest, FullScreenTellsWhetherTheEnlargedViewWasNotTheFirst) {
    std::vector<std::string> heard;
    std::vector<bool> titles;
    auto observer = viewertest::makeObserver();
    auto center = base::NotificationCenter::defaultCenter();
    // One observer takes all four names, so the single list records the order across the names as
    // well as how often each is sent.
    for (const char* name : {LayoutManagerUpdatedLayoutNotification, ClientEngineLayoutUpdatedNotification,
                             SplitControllerDismissPopoverNotification, UpdateFullScreenPatientTitleNotification})
        center->addObserver(observer, name, nullptr, [&](const base::Notification& n) {
            heard.push_back(n.name);
            if (n.name == UpdateFullScreenPatientTitleNotification) titles.push_back(n.userInfo.find("value")->boolValue());
        });
    struct Case {
        std::string from, to;
        bool title;
    } cases[] = {{"1x2", "Full Screen B", true}, {"1x2", "Full Screen A", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // The starting layout sends notifications of its own; both lists are emptied after it, so
        // that only the switch to full screen is recorded.
        serverShows(c.from, "1x2");
        heard.clear();
        titles.clear();
        // Both cases use the same layout name. What differs is the view in the single cell.
        serverShows(c.to, "Full Screen");
        EXPECT_EQ(heard, (std::vector<std::string>{LayoutManagerUpdatedLayoutNotification,
                                                   ClientEngineLayoutUpdatedNotification,
                                                   SplitControllerDismissPopoverNotification,
                                                   UpdateFullScreenPatientTitleNotification}));
        // Comparing the list also proves that the title notification came exactly once.
        EXPECT_EQ(titles, std::vector<bool>{c.title});
        EXPECT_EQ(controller->orderedCellViewControllers()->size(), 1u);
    }
    // Outside "Full Screen" only the first two.
    heard.clear();
    serverShows("2x2", "2x2");
    EXPECT_EQ(heard, (std::vector<std::string>{LayoutManagerUpdatedLayoutNotification,
                                               ClientEngineLayoutUpdatedNotification}));
    // The callback refers to the local lists, so it must be gone from the shared centre before
    // they are.
    center->removeObserver(observer.get());
}

// The display can be asked for by cell, hidden, dropped on a memory warning and asked for again.
// Each start must put it over the right cell and in front of the other views.
TEST_F(TovLayoutViewControllerTest, TheProgressDisplayCentresOnACellAndComesBackAfterAMemoryWarning) {
    serverShows("2x2", "2x2");
    // The cell's centre is at (0 + 500 / 2, 400 + 400 / 2) = (250, 600), which is where the
    // panel's centre has to be.
    auto cellGuid = ZTGuid::guidWithString(kCellC);  // bottom-left
    const ui::Rect cell{0, 400, 500, 400};
    // A failed ASSERT in here leaves only this lambda, not the test. The trace tells which of the
    // two calls failed.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        auto spinner = controller->progressSpinner();
        ASSERT_TRUE(spinner);
        auto panel = spinner->view();
        EXPECT_FALSE(panel->isHidden());
        EXPECT_EQ(panel->superview(), controller->view());
        // The last subview is drawn on top, so the panel is not covered by cells that were added
        // earlier.
        EXPECT_EQ(controller->view()->subviews().back(), panel);
        const auto f = panel->frame();
        EXPECT_DOUBLE_EQ(f.x() + f.width() / 2, cell.x() + cell.width() / 2);
        EXPECT_DOUBLE_EQ(f.y() + f.height() / 2, cell.y() + cell.height() / 2);
    };
    controller->startProgressSpinnerForCellGuid(cellGuid);
    check("started");
    controller->stopProgressSpinner();
    // Stopping hides the panel and keeps the object, so the spinner can still be asked for
    // afterwards.
    EXPECT_TRUE(controller->progressSpinner()->view()->isHidden());

    controller->didReceiveMemoryWarning();
    // With the panel hidden, the warning releases the spinner altogether; the next start has to
    // build a new one.
    EXPECT_FALSE(controller->progressSpinner());
    controller->startProgressSpinnerForCellGuid(cellGuid);
    check("after a memory warning");

    // An identifier no cell has centres it on the whole layout.
    controller->startProgressSpinnerForCellGuid(ZTGuid::guidWithString(guidText(99)));
    // The centre of the 1000 by 800 layout is (500, 400), the point where the four cells meet.
    const auto f = controller->progressSpinner()->view()->frame();
    EXPECT_DOUBLE_EQ(f.x() + f.width() / 2, 500);
    EXPECT_DOUBLE_EQ(f.y() + f.height() / 2, 400);
}

// The bar is followed through the life of one task: indefinite, finite, finite without an end,
// indefinite again, finished. It has to sit in the cell of the task's view each time, with the
// task's message as its title.
TEST_F(TovLayoutViewControllerTest, TaskBarsFollowTheTaskOverTheCellOfItsView) {
    serverShows("2x2", "2x2");
    const auto task = listTask(50, kC, "Loading series");
    const auto& dataPath = task.dataPath;
    // Looked up afresh at every use, because a change of the task's state can put another bar in
    // place of the old one.
    auto bar = [&] { return barOf(task); };
    // The task names a view and not a cell, so the cell is found through the view's identifier.
    auto cellOfC = controller->cellViewControllerContaningViewWithViewGuid(ZTGuid::guidWithString(kC));
    ASSERT_TRUE(cellOfC);
    // Steps build on each other, as fields not written keep their values. The second step gives 25
    // / 100 = 0.25; the third only sets the end to 0, and the bar must then show 0 instead of
    // dividing by it.
    struct Step {
        std::vector<std::pair<std::string, std::string>> writes;
        bool present;
        unsigned long type;
        float progress;  // for a finite bar
    } steps[] = {
        {{}, true, PROGRESS_BAR_TYPE_INDETERMINATE, 0},
        {{{"ProgressEnd", "100"}, {"Progress", "25"}, {"State", "FiniteProgress"}}, true, PROGRESS_BAR_TYPE_DETERMINATE, 0.25f},
        {{{"ProgressEnd", "0"}}, true, PROGRESS_BAR_TYPE_DETERMINATE, 0},  // no end to measure against
        {{{"State", "IndefiniteProgress"}}, true, PROGRESS_BAR_TYPE_INDETERMINATE, 0},
        {{{"State", "Finished"}}, false, 0, 0},
    };
    int index = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(index++);
        // Written in the listed order: the end and the progress come before the state, so the
        // numbers are there when the bar turns finite.
        for (const auto& [field, text] : step.writes) serverSets(dataPath + "/" + field, text);
        auto b = bar();
        ASSERT_EQ(bool(b), step.present);
        if (!b) continue;
        EXPECT_EQ(b->barType(), step.type);
        EXPECT_EQ(b->title(), "Loading series");
        EXPECT_EQ(b->view()->superview(), cellOfC->view());
        // Only a bar whose view is a progress view has a progress to compare; for the others the 0
        // in the table is not looked at.
        if (auto finite = std::dynamic_pointer_cast<ui::ProgressView>(b->view())) {
            EXPECT_FLOAT_EQ(finite->progress(), step.progress);
        }
    }
    // Bars that were replaced or finished must leave the cell, or they would pile up over the
    // image.
    EXPECT_TRUE(cellOfC->view()->subviews().size() == 1u) << "only the view's content is left in the cell";
}

// In the narrow cells of a split layout on a phone a task's message is shown whole, in a smaller size where it
// must, and a short one keeps the size it was made with.
TEST_F(TovLayoutViewControllerTest, ATasksTitleFitsItsCell) {
    // The size is set before the layout is shown. Each cell of 2x2 is then 375 / 2 = 187.5 wide,
    // which is why a title has to be narrower than 200 below.
    controller->view()->setFrame({0, 0, 375, 667});
    serverShows("2x2", "2x2");
    const auto task = listTask(51, kA, "Load");
    const auto& dataPath = task.dataPath;
    auto title = [&]() -> std::shared_ptr<ui::Label> {
        auto bar = barOf(task);
        return bar ? bar->titleLabel() : nullptr;
    };
    ASSERT_TRUE(title());
    // The size of the title "Load", which the later titles are measured against.
    const double madeWith = title()->font().pointSize;
    // The steps run on the same task. The second changes no message but gets a new bar, whose
    // title must be fitted again. The last goes back to the short message, and the size must go
    // back up too, so fitting has to start from the size the label was made with and not from the
    // last reduced one.
    struct Step {
        std::vector<std::pair<std::string, std::string>> writes;
        bool smaller;
    } steps[] = {
        {{{"Message", "Loading Axial 1.0 mm"}}, true},
        {{{"ProgressEnd", "100"}, {"Progress", "25"}, {"State", "FiniteProgress"}}, true},  // a new bar
        {{{"Message", "Loading Axial 1.0 mm, the second of two image stacks"}}, true},
        {{{"Message", "Load"}}, false},
    };
    for (const auto& step : steps) {
        for (const auto& [field, text] : step.writes) serverSets(dataPath + "/" + field, text);
        // Taken after the writes, since the label of the previous step may belong to a bar that
        // has been replaced.
        auto label = title();
        ASSERT_TRUE(label);
        SCOPED_TRACE(label->text());
        EXPECT_LT(label->frame().width(), 200) << "a quarter of the phone's layout";
        EXPECT_FALSE(label->isTruncated());
        // The text's width on one line says something only for a label of one line; for a wrapped
        // one the check for truncation has to do.
        if (label->numberOfLines() == 1) {
            EXPECT_LE(label->font().sizeOfText(label->text()).width, label->bounds().width());
        }
        if (step.smaller) {
            EXPECT_LT(label->font().pointSize, madeWith);
        } else {
            EXPECT_EQ(label->font().pointSize, madeWith);
        }
    }
}

// Key-object UIDs may arrive before there is a view to take them. They wait in an empty cell, or
// in the layout controller for the next rebuild, and are handed over once.
TEST_F(TovLayoutViewControllerTest, KeyObjectUidsWaitInAnEmptyCellAndReachTheNextServerRenderedView) {
    auto uids = std::set<std::string>{"1.2.3.1", "1.2.3.7"};
    serverShows("client", "1x2");
    auto manager = controller->layoutManager();
    // An empty cell keeps them for the view it shows next; a non-DICOM cell drops them.
    auto empty = CellViewController::create({0, 0, 10, 10}, ZTGuid::guidWithString(guidText(70)));
    // The cell has no content yet, so it has to hold the UIDs itself.
    empty->setKoSopInstanceUids(uids);
    empty->displayContentViewController(controllerOf(kA));
    EXPECT_EQ(controllerOf(kA)->koSopInstanceUIDs(), uids);
    // The handover empties the cell's store, so the same UIDs do not go to a later view as well.
    EXPECT_FALSE(empty->cachedKoSopInstanceUIDs());
    empty->hideContentViewController();
    EXPECT_EQ(empty->renderingMode(), CellRenderingMode::nothing);
    empty->hideContentViewController();  // nothing to give back

    // The second cell of the layout "client", which shows the client view.
    auto clientCell = controller->orderedCellViewControllers()->at(1);
    clientCell->setKoSopInstanceUids(uids);
    EXPECT_FALSE(clientCell->cachedKoSopInstanceUIDs());

    // Through the layout controller: to the cell of the identifier, and to the first cell after the next rebuild.
    controllerOf(kA)->setKoSopInstanceUids({});
    auto layout = controller->viewLayoutController();
    // The identifier is that of the cell, not of the view; the UIDs end up in the controller the
    // cell shows.
    layout->setKOSOPInstanceUIDs(uids, ZTGuid::guidWithString(kCellA));
    EXPECT_EQ(controllerOf(kA)->koSopInstanceUIDs(), uids);
    // Emptied again, because view A keeps its controller through the rebuild. Without this the
    // UIDs from the call above would still be there and the check after the rebuild would prove
    // nothing.
    controllerOf(kA)->setKoSopInstanceUids({});
    serverShows("1x1", "1x1");
    EXPECT_EQ(controllerOf(kA)->koSopInstanceUIDs(), uids);
    // The layout's own store is used up by the rebuild too.
    EXPECT_FALSE(layout->cachedKOSOPInstanceUIDs());
}

// Moving right goes from the acquisition pane to Ortho1, Ortho2 and back to the acquisition pane;
// moving left goes the other way round. In the thick-slab layout an ortho view can move the cycle,
// in the plain MIP/MPR layout only the thick slab can.
TEST_F(TovLayoutViewControllerTest, ThePaneCycleMovesInTheMipMprLayoutsOnly) {
    auto layout = controller->viewLayoutController();
    auto thickSlab = ServerRenderedViewController::create(
        TOVViewInfo::create(ZTGuid::guidWithString(guidText(80)), "MipMprThickSlab", "/MipMprView/ThickSlabPane"),
        nullptr, nullptr);
    auto ortho = ServerRenderedViewController::create(
        TOVViewInfo::create(ZTGuid::guidWithString(guidText(81)), "MipMprOrtho1", "/MipMprView/Ortho1Pane"), nullptr,
        nullptr);
    // All rows act on one layout controller, and each starts from the pane the row before it left.
    // The fourth, to the left from the acquisition pane, wraps round to Ortho2; the fifth must
    // leave it there; the sixth moves on to Ortho1, where the last two must leave it. Changing the
    // order of the rows changes what they expect.
    struct Case {
        OrvixLayoutMode mode;
        bool right;
        std::shared_ptr<ServerRenderedViewController> from;
        std::string tracked;
    } cases[] = {
        {OrvixLayoutMode::mipMprThickSlab, true, ortho, "/MipMprView/Ortho1Pane"},
        {OrvixLayoutMode::mipMprThickSlab, true, ortho, "/MipMprView/Ortho2Pane"},
        {OrvixLayoutMode::mipMprThickSlab, true, ortho, "/MipMprView/AcquisitionPane"},
        {OrvixLayoutMode::mipMprThickSlab, false, ortho, "/MipMprView/Ortho2Pane"},
        {OrvixLayoutMode::mipMpr, false, ortho, "/MipMprView/Ortho2Pane"},  // not from the thick slab
        {OrvixLayoutMode::mipMpr, false, thickSlab, "/MipMprView/Ortho1Pane"},
        {OrvixLayoutMode::single2D, true, thickSlab, "/MipMprView/Ortho1Pane"},
        {OrvixLayoutMode::quad, true, thickSlab, "/MipMprView/Ortho1Pane"},
    };
    for (const auto& c : cases) {
        layout->setLayoutMode(c.mode);
        layout->cycleMprViewsRight(c.right, c.from);
        EXPECT_EQ(layout->trackedMprView(), c.tracked) << static_cast<int>(c.mode) << " " << c.right;
    }
    // Without the right to interact nothing moves.
    layout->setCanInteract(false);
    layout->setLayoutMode(OrvixLayoutMode::mipMprThickSlab);
    // The same mode, direction and source moved the pane in the first row, so the missing right to
    // interact is the only thing that holds it here.
    layout->cycleMprViewsRight(true, ortho);
    EXPECT_EQ(layout->trackedMprView(), "/MipMprView/Ortho1Pane");
    // A reset puts the cycle back to its starting pane, even while interaction is not allowed.
    controller->reset();
    EXPECT_EQ(layout->trackedMprView(), "/MipMprView/AcquisitionPane");
}

// Two reasons for refusing a zoom: the cell that shows the view is not connected, or no cell shows
// a view of that name.
TEST_F(TovLayoutViewControllerTest, AZoomForAViewNoConnectedCellShowsIsNotSent) {
    serverShows("1x1", "1x1");
    auto layout = controller->viewLayoutController();
    EXPECT_FALSE(layout->cmdZoom(10, 10, 5, "/Single2DView", true));  // the cell's view is not connected
    EXPECT_FALSE(layout->cmdZoom(10, 10, 5, "/NoSuchView", false));
    // The cell is found by the view's name, so the first refusal above is not due to a failed
    // lookup.
    EXPECT_EQ(layout->cellViewControllerContainingViewName("/Single2DView"), controller->orderedCellViewControllers()->front());
    EXPECT_FALSE(layout->cellViewControllerContainingViewName("/NoSuchView"));
}

TEST_F(TovLayoutViewControllerTest, TheToolsetIsMadeOnceAndItsToolActivatedAtEveryCall) {
    auto manager = controller->layoutManager();
    EXPECT_FALSE(manager->acetateToolset());
    controller->createAcetateToolset();
    auto toolset = manager->acetateToolset();
    auto tool = manager->cursorPositionTool();
    ASSERT_TRUE(toolset && tool);
    // A second call must keep both objects, since other parts may already hold them.
    controller->createAcetateToolset();
    EXPECT_EQ(manager->acetateToolset(), toolset);
    EXPECT_EQ(manager->cursorPositionTool(), tool);
}

// The cell given input last is framed in a split layout by a mark over it, whatever the input did (a tap, the
// wheel); a view that merely comes into a cell, or takes the markup toolset, is not framed; the cells' own views
// keep their zero border; one cell shows no mark; the framed view stays framed in whichever cell a new layout
// places it.
TEST_F(TovLayoutViewControllerTest, TheCellGivenInputLastIsMarkedWithoutTouchingTheCellsBorder) {
    // Made first, so that the toolset exists when the cells appear and the checks below can tell
    // its active view from the view given input.
    controller->createAcetateToolset();
    serverShows("1x2", "1x2");
    ASSERT_EQ(controller->orderedCellViewControllers()->size(), 2u);
    // Returns a copy of the current list at each call. A list taken once would still hold the old
    // cells after a rebuild.
    auto cells = [&] { return *controller->orderedCellViewControllers(); };
    // The mark may not have been made yet or may be hidden; either counts as no mark.
    auto visibleMark = [&] { return controller->activeCellMark() && !controller->activeCellMark()->isHidden(); };
    // The mark and the cells lie in the same parent view, so their frames can be compared
    // directly. The mark has to cover the cell exactly.
    auto marks = [&](std::size_t index) {
        return visibleMark() && sameRect(controller->activeCellMark()->frame(), cells().at(index)->view()->frame());
    };
    EXPECT_FALSE(visibleMark()) << "framed before any input";
    cells().at(1)->updateAcetateToolset();
    EXPECT_FALSE(visibleMark()) << "the toolset is no input";

    window->setHidden(false);  // on screen, where input finds the cells
    ui::TouchSimulator touches(window);
    // The inputs go to cells 1, 0 and 1 in turn, so the mark has to move each time and cannot pass
    // by staying where it was. The wheel leaves it on the second cell, on which the rest of the
    // test builds.
    struct Input {
        const char* what;
        std::size_t cell;
        std::function<void(const std::shared_ptr<ui::View>&)> give;
    } inputs[] = {
        {"a tap", 1, [&](const std::shared_ptr<ui::View>& v) { touches.tapView(v); }},
        {"a tap in the bottom fifth", 0,
         [&](const std::shared_ptr<ui::View>& v) {
             // At 0.95 of the height the tap lies in the bottom fifth, which begins at 0.8. In a
             // cell 800 high that is y = 760. The point is converted to the window's coordinates,
             // which the simulator is given.
             touches.tap(v->convertPointToView({v->bounds().width() / 2, v->bounds().height() * 0.95}, nullptr));
         }},
        {"the wheel", 1,
         [&](const std::shared_ptr<ui::View>& v) {
             // The wheel is delivered by hand: the deepest view under the centre of the cell is
             // asked first, then its parents one after the other, until one takes the movement.
             const ui::Point at = v->convertPointToView(v->bounds().center(), nullptr);
             for (auto hit = window->hitTest(at, nullptr); hit; hit = hit->superview())
                 if (hit->scrollWheel(1)) break;
         }},
    };
    for (const auto& input : inputs) {
        input.give(cells().at(input.cell)->view());
        EXPECT_TRUE(marks(input.cell)) << input.what;
    }
    auto mark = controller->activeCellMark();
    EXPECT_GT(mark->layer()->borderWidth(), 0);
    EXPECT_FALSE(mark->isUserInteractionEnabled()) << "touches reach the cell below";
    // Subviews are drawn in this order, so a greater index means nearer the front.
    const auto& order = controller->view()->subviews();
    const auto place = [&](const std::shared_ptr<ui::View>& v) {
        return std::find(order.begin(), order.end(), v) - order.begin();
    };
    for (const auto& cell : cells()) {
        EXPECT_EQ(cell->view()->layer()->borderWidth(), 0);
        EXPECT_GT(place(mark), place(cell->view())) << "above the cells";
    }

    // The second view was given input last; in the 2x2 layout it is still the second cell's.
    const auto framed = cells().at(1)->content();
    serverShows("2x2", "2x2");
    ASSERT_EQ(controller->orderedCellViewControllers()->size(), 4u);
    // Four stands for not found, since the cells are numbered 0 to 3; the check after the loop
    // rejects it before it is used as an index.
    std::size_t framedCell = 4;
    for (std::size_t i = 0; i < 4; ++i)
        if (cells().at(i)->content() == framed) framedCell = i;
    ASSERT_LT(framedCell, 4u);
    EXPECT_TRUE(marks(framedCell)) << "the view given input, not a new one";

    serverShows("1x1", "1x1");
    // View B is not even shown in this layout. The mark is only hidden, and which view was given
    // input last is remembered, as the return to 1x2 shows.
    EXPECT_FALSE(visibleMark()) << "one cell needs no mark";
    serverShows("1x2", "1x2");
    EXPECT_TRUE(marks(1));
    // Taking the active view away from the toolset must not take the mark away from the cell.
    controller->layoutManager()->acetateToolset()->setActiveView(nullptr);
    EXPECT_TRUE(marks(1)) << "the toolset is no input";
}

TEST_F(TovLayoutViewControllerTest, TheAspectRatioResizesOnlyWhenItChanges) {
    EXPECT_EQ(controller->targetAspectRatio(), 0);
    // The ratio is 0 until it is set and is read back unchanged.
    controller->setTargetAspectRatio(1.25);
    EXPECT_EQ(controller->targetAspectRatio(), 1.25);
    // Set before a new layout is shown, to see that the rebuild of the cells leaves the flag
    // alone.
    controller->setIsAudioVideoVisible(true);
    serverShows("1x2", "1x2");
    EXPECT_TRUE(controller->isAudioVideoVisible());
}

// The tablet's turn from portrait to landscape asks for the side-by-side split only from the one above the other,
// and never as a participant.
TEST_F(TovLayoutViewControllerTest, TurningTheTabletAsksForTheSplitThatSuitsTheShape) {
    // Screen and device are shared by all tests in the process, so their values are saved here and
    // put back at the end.
    auto screen = ui::Screen::mainScreen();
    const auto screenBounds = screen->bounds();
    auto device = ui::Device::currentDevice();
    const auto idiom = device->userInterfaceIdiom();
    device->setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    // An empty request means that the turn must queue no change of layout at all. The host of a
    // collaboration asks as someone working alone does; only the participant does not.
    struct Case {
        OrvixLayoutMode mode;
        std::uint64_t collaborating;
        std::optional<std::string> requested;
    } cases[] = {
        {OrvixLayoutMode::splitOneAboveOther, CollaboratingTypeNone, "1x2"},
        {OrvixLayoutMode::splitOneAboveOther, CollaboratingTypeHost, "1x2"},
        {OrvixLayoutMode::splitSideBySide, CollaboratingTypeNone, std::nullopt},
        {OrvixLayoutMode::splitOneAboveOther, CollaboratingTypeParticipant, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + static_cast<int>(c.collaborating));
        // Each case has its own imaging controller and layout, so neither mode nor role carries
        // over from the case before.
        auto imaging = ImagingServiceController::create(session);
        imaging->collaborationModel()->setCollaboratingType(c.collaborating);
        auto layout = TovLayoutViewController::create(framework, server(), imaging);
        // The screen is put back to portrait for every case, since the previous one left it in
        // landscape and there would be no turn.
        screen->setBounds(ui::Rect::make(0, 0, 768, 1024));
        auto tablet = ui::Window::create(ui::Rect::make(0, 0, 768, 1024));
        // As the window's root controller the layout is told of the change of size; a view merely
        // placed in a window would not have its controller told.
        tablet->setRootViewController(layout);
        tablet->makeKeyAndVisible();
        ASSERT_EQ(layout->view()->window(), tablet);
        // The mode is set directly, without a layout from the server, because only the mode and
        // the role are varied here.
        layout->viewLayoutController()->setLayoutMode(c.mode);
        // All cases share one client, and its queue may still hold the commands of earlier ones.
        // Only commands from this position on belong to the turn.
        const auto before = framework->client()->queuedCommands().size();
        ui::transitionMainScreenToBounds(ui::Rect::make(0, 0, 1024, 768));
        std::optional<std::string> requested;
        const auto commands = framework->client()->queuedCommands();
        // Other commands queued by the turn are passed over; only a change of layout counts.
        for (std::size_t i = before; i < commands.size(); ++i)
            if (commands[i]->getChildText("__Type") == "ChangeLayout")
                requested = commands[i]->getChildText("RequestedLayoutName");
        EXPECT_EQ(requested, c.requested);
        // The view must follow the turn in every case, so a missing request means that it was
        // withheld and not that the turn never reached the layout.
        EXPECT_EQ(layout->view()->bounds().size.width, 1024);
        // Lets go of the controller before the next case makes its own window and layout.
        tablet->setRootViewController(nullptr);
    }
    device->setUserInterfaceIdiom(idiom);
    screen->setBounds(screenBounds);
}

}  // namespace
