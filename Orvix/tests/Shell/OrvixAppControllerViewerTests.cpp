// After sign-in against the reference server's imaging application, the person searches, opens a study in the
// study browser and taps its series with two image stacks: the real delegate's window shows the viewer with the
// series rendered in its cell and the notice of its stacks; a drag in the cell scrolls its slices, a tap and drag
// changes window and level, and the picture follows a window resize. A server that dies while the notice shows
// is told in an alert that outlasts the notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Orvix/Appearance/TovAppearance.h"
#include "Orvix/Configuration/SettingsBundleDefaults.h"
#include "Orvix/Preferences/UserPreferences.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Operations/OrvixOperationService.h"
#include "Orvix/Search/OrvixSearchPanelViewController.h"
#include "Orvix/ServerScreens/OrvixServerSelectionViewController.h"
#include "Orvix/ServerScreens/TovLoginViewController.h"
#include "Orvix/Services/AppServices.h"
#include "Orvix/Servers/ServerEntry.h"
#include "Orvix/Servers/ServerEntryList.h"
#include "Orvix/SessionControl/SessionController.h"
#include "Orvix/Shell/OrvixApplication.h"
#include "Orvix/Shell/VarnelAppDelegate.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Zentile/State/ZTXmlStateManager.h"
#include "Zentile/Events/ZTEventPublisher.h"
#include "Zentile/Framework/ZTFramework.h"
#include "ImagingSession/FrameworkTestSupport.h"
#include "Orvix/StudyBrowser/OrvixImageStacksViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserViewController.h"
#include "Orvix/StudyBrowser/OrvixStudyBrowserWorkflowController.h"
#include "Orvix/StudyBrowser/OrvixStudyContentTableViewCell.h"
#include "Orvix/StudyBrowser/OrvixStudyContentViewController.h"
#include "Orvix/StudyBrowser/StudyListDataSource.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyViewModel.h"
#include "Orvix/Models/StudyViewModelConverter.h"
#include "Orvix/Shell/OrvixMainViewController.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/CookieStore.h"
#include "support/LogCapture.h"
#include "support/OpeningInTheViewer.h"
#include "support/ReferenceServer.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedDocumentsDirectory.h"
#include "support/ScopedUiState.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using Status = SessionAuthenticationStatus;
// A reference server started with "--viewer" and the running application are driven together, and
// both ends are checked: the client's controllers and rendered window, and the views and command
// batches the server reports on its control requests. The fixture signs in, opens the series and
// offers probes that give null, zero or an empty string while something is not there yet, so they
// can be polled inside run loop waits. In the long test later stages start from the state earlier
// ones left, so their order matters; the short one stops the server under the notice. kPatience
// bounds the waits, and a condition met sooner ends them sooner.
constexpr double kPatience = 30;

// Counts the updates the view publishes. Tests compare the count before and after a step, because
// the number itself depends on how many pictures the server sends.
struct Pictures : base::Object {
    void updated(const base::Value&) { ++count; }
    int count = 0;
};

class ViewerAfterSignInTest : public ::testing::Test {
protected:
    // The bundle's resources, its configuration and the user default are in place before start(),
    // so the launch itself already runs with them.
    void SetUp() override {
        orvixtest::copyShippedResources(bundle);
        bundle.writeConfiguration({{"compatiblePluginNames", "imageviewer"}});
        base::UserDefaults::standardUserDefaults()->setBool(false, UserDefaultPromptForServer);
        running.start();
    }
    // Stops the application while the server, the bundle and the log capture still exist; the
    // fixture's members are destroyed only after this returns.
    void TearDown() override { running.stop(); }

    // A failure here returns from this helper alone, so a test has to wrap its own call in
    // ASSERT_NO_FATAL_FAILURE too, or its body would run on without a session. The same goes for
    // the opening and tapping helpers below.
    void signIn() { ASSERT_NO_FATAL_FAILURE(running.signInTo(server)); }
    OrvixAppController* app() const { return delegate->orvixAppController().get(); }
    // Null before a series is opened and again after the session's end, when there is no viewer to
    // ask.
    std::shared_ptr<TovLayoutViewController> layout() const {
        const auto& viewer = app()->imagingViewController();
        return viewer ? viewer->layoutViewController() : nullptr;
    }
    // Looked up afresh on each call and null until the layout has cells, so waits can poll it
    // while the viewer is still being built.
    std::shared_ptr<CellViewController> firstCell() const {
        auto layout = this->layout();
        if (!layout || !layout->orderedCellViewControllers() || layout->orderedCellViewControllers()->empty())
            return nullptr;
        return layout->orderedCellViewControllers()->front();
    }
    // The stack the server shows in the first cell's view, once the client has it.
    std::string selectedStack() const {
        auto cell = firstCell();
        auto content = cell ? cell->serverRenderedContent() : nullptr;
        const auto& imaging = app()->imagingServiceController();
        // The empty result equals no stack name, so a wait for a particular stack simply goes on
        // until the view and its GUID exist.
        if (!content || !imaging || !content->viewGuid()) return {};
        // The state is keyed by the view's own GUID, which ties the answer to this cell's view and
        // not to another in the list.
        return imaging->framework()->state()->getValueWithAppStatePath(
                   "/ViewList/GUID-" + content->viewGuid()->stringValue() + "/SelectedImageStack")
            .value_or("");
    }
    // Of the window's render, the share of the first cell's pixels that are not black.
    double litShareOfFirstCell() const {
        auto cell = firstCell();
        if (!cell) return 0;
        // Pending changes and layout are brought up to date first, so that the snapshot and the
        // cell's frame describe the same moment.
        ui::Transaction::flush();
        delegate->window()->layoutIfNeeded();
        auto shot = delegate->window()->snapshotImage(1);
        if (!shot) return 0;
        // The frame is in window coordinates and indexes the shot's pixels directly below, which
        // needs a shot with one pixel to a point.
        const auto frame = cell->view()->convertRectToView(cell->view()->bounds(), delegate->window().get());
        int lit = 0, all = 0;
        // Two pixels are left out at each edge and every fourth one is read in both directions,
        // about one in sixteen. A frame from x = 0 to 320 gives columns 2, 6 and so on to 314, 79
        // in all. The comparison with the shot's size keeps a cell that reaches past the window
        // from reading outside the image.
        for (int y = static_cast<int>(frame.y()) + 2; y < static_cast<int>(frame.maxY()) - 2 && y < shot->height(); y += 4)
            for (int x = static_cast<int>(frame.x()) + 2; x < static_cast<int>(frame.maxX()) - 2 && x < shot->width(); x += 4) {
                ++all;
                // The mask leaves out the top byte, so a pixel whose other three bytes are zero
                // counts as black whatever the top one holds.
                if ((shot->pixelAt(x, y) & 0xFFFFFFu) != 0) ++lit;
            }
        // A frame too small for the margins yields no samples; the answer is then 0 and not a
        // division by zero.
        return all ? static_cast<double>(lit) / all : 0;
    }

    void openTwoStackSeries() { ASSERT_NO_FATAL_FAILURE(orvixtest::openStudySeries(*app(), delegate->window())); }
    void tapRow(const std::shared_ptr<ui::TableView>& table, const ui::IndexPath& row) {
        ASSERT_NO_FATAL_FAILURE(orvixtest::tapTableRow(delegate->window(), table, row));
    }
    void tapContentRow(const std::string& description) {
        ASSERT_NO_FATAL_FAILURE(orvixtest::tapStudyContentRow(*app(), delegate->window(), description));
    }
    // The first cell's view as the server draws it: its attribute (slice, windowWidth, windowCenter).
    std::string serverView(const std::string& attribute) const {
        // Asks the server anew on each call, so the answer is what the server holds now and not
        // what the client believes. Values stay text: callers look for a difference and do no
        // arithmetic on them.
        auto sessions = orvixtest::imaging::controlXml(server, "/_control/sessions");
        auto list = sessions ? sessions->elementsForName("session") : std::vector<std::shared_ptr<ZTXmlElement>>{};
        if (list.empty()) return {};
        // The last session listed is taken, and in it the first view with the name below. That
        // view ends the search even when it lacks the attribute, and the result is then empty.
        for (const auto& view : list.back()->elementsForName("view")) {
            auto name = view->attributeForName("name");
            if (name && name->stringValue() == "/Single2DView") {
                auto value = view->attributeForName(attribute);
                return value ? value->stringValue().value_or("") : "";
            }
        }
        return {};
    }

    // Takes a weak pointer so that the wait itself does not keep the viewer alive. The run loop
    // has to turn meanwhile, since work still queued may hold the last references.
    void drainAndWait(const std::weak_ptr<ImagingViewController>& gone) {
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return gone.expired(); }, kPatience)) << "nothing keeps the viewer";
    }

    orvixtest::ScopedAppBundle bundle;
    orvixtest::ScopedDocumentsDirectory documents;
    orvixtest::ScopedUiState state;
    orvixtest::LogCapture log;
    zentile::test::ReferenceServer server{{"--viewer"}};
    orvixtest::RunningApplication running;
    // These two refer to fields inside running, so they must be declared after it, and they follow
    // whatever start() puts there.
    OrvixApplication::Ref& application = running.application;
    VarnelAppDelegate::Ref& delegate = running.delegate;
};

TEST_F(ViewerAfterSignInTest, TheSeriesOpenedFromTheBrowserShowsInTheViewerAndTakesTheMouse) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // The search panel comes over the main screen after sign-in; its "Cancel" shows what is under it.
    ASSERT_NO_FATAL_FAILURE(orvixtest::closeSearchPanelAfterSignIn(*app()));
    EXPECT_FALSE(app()->imagingViewController()) << "no viewer before a series is opened";
    ASSERT_NO_FATAL_FAILURE(openTwoStackSeries());

    const auto& viewer = app()->imagingViewController();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->parentViewController().get(), app()->orvixMainViewController().get());
    EXPECT_FALSE(app()->studyBrowserWorkflowController()->studyBrowserViewController()->isVisible())
        << "the browser makes room for the viewer";
    // The viewer is there as soon as the series is opened, but its cell and content arrive later,
    // so they are waited for and not asserted at once.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return firstCell() && firstCell()->serverRenderedContent(); }, kPatience))
        << "the layout's first cell shows a server-rendered view";
    auto content = firstCell()->serverRenderedContent();
    auto view = content->serverRenderedView();
    ASSERT_TRUE(view);
    // Held for the whole test, as the count is read again after the window's resize.
    auto pictures = std::make_shared<Pictures>();
    view->viewUpdated()->addSubscriber(pictures, base::Selector(&Pictures::updated));
    EXPECT_TRUE(layout()->view()->window() == delegate->window());

    // The name ends in the series' UID and the stack's number: "_1" here, "_2" for the one chosen
    // from the browser further down.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return selectedStack() == "Stack_2.25.31415926535.2.1_1"; },
                                               kPatience))
        << "the series' first stack is selected into the cell";
    // Checked right after the selection, without a wait of its own: the notice dismisses itself,
    // and a delay here could miss it.
    ASSERT_TRUE(viewer->textViewController()) << "the notice of its two stacks shows";
    EXPECT_EQ(viewer->textViewController()->textToDisplay(), "This series contains multiple image stacks");
    // The picture may have come before the watch began: the server draws it again.
    view->refresh();
    // Both halves are needed: the count shows that an update came after the subscription, the lit
    // share that it reached the window's pixels. More than one sampled pixel in twenty must be
    // lit, so a few stray ones do not pass for a picture.
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return pictures->count > 0 && litShareOfFirstCell() > 0.05; }, kPatience))
        << "the stack's picture reaches the view and the window's render shows it";
    // This also clears the way for the touches below, which go through the window and not straight
    // to the cell.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !viewer->textViewController(); }, kPatience))
        << "the notice goes by itself";
    EXPECT_EQ(firstCell()->view()->bounds().size, layout()->view()->bounds().size);

    // The mouse: a drag scrolls the slices, a tap and drag changes window and level.
    ui::TouchSimulator touches(delegate->window());
    auto cellView = firstCell()->view();
    const auto frame = cellView->convertRectToView(cellView->bounds(), delegate->window().get());
    // Turns fractions of the cell into window points: in a cell of 320 by 480 at the origin,
    // at(0.5, 0.35) is the point (160, 168).
    auto at = [&](double x, double y) { return ui::Point{frame.x() + frame.width() * x, frame.y() + frame.height() * y}; };
    const std::string slice = serverView("slice");
    // The finger travels a quarter of the cell's height, from 0.35 to 0.6, with x unchanged. Only
    // a different slice is asked for, not a particular one.
    touches.drag(at(0.5, 0.35), at(0.5, 0.6), 6);
    EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return serverView("slice") != slice; }, kPatience))
        << "from slice " << slice;
    // Read after the drag has taken effect, so that a change seen later belongs to the second
    // gesture.
    const std::string width = serverView("windowWidth");
    const std::string center = serverView("windowCenter");
    base::RunLoop::main().runFor(0.4);  // the drag has ended as a gesture of its own
    // The tap comes first because a drag alone scrolls, as above; the next touch lands on the same
    // point and moves before it lifts.
    touches.tap(at(0.5, 0.5));
    auto finger = touches.touchDown(at(0.5, 0.5), 2);
    // The moves go along both axes, and the check below accepts a change in either window value.
    touches.touchMove(finger, at(0.55, 0.47));
    touches.touchMove(finger, at(0.6, 0.44));
    touches.touchUp(finger);
    EXPECT_TRUE(base::RunLoop::main().runUntil(
        [&] { return serverView("windowWidth") != width || serverView("windowCenter") != center; }, kPatience));

    // The browser again: the series' row now offers its two stacks, and the second one chosen shows in the viewer.
    app()->toggleStudyBrowser();
    const auto& browser = app()->studyBrowserWorkflowController()->studyBrowserViewController();
    ASSERT_TRUE(browser->isVisible());
    // The row is tapped at its place in the window, so the browser's animation has to be over
    // before that place is final.
    base::RunLoop::main().runUntil([&] { return browser->view()->layer()->runningAnimations().empty(); }, kPatience);
    ASSERT_NO_FATAL_FAILURE(tapContentRow("Axial 1.0 mm"));
    const auto& stacks = browser->imageStacksViewController();
    // The stack list becomes the browser's child when the series' row is tapped; that marks it as
    // shown and its rows as ready to tap.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return stacks->parentViewController() == browser; }, kPatience));
    ASSERT_EQ(stacks->imageStacks().size(), 2u);
    // Section 0, row 1: the second of the two stacks whose count was just asserted.
    ASSERT_NO_FATAL_FAILURE(tapRow(stacks->tableView(), {0, 1}));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return selectedStack() == "Stack_2.25.31415926535.2.1_2"; },
                                               kPatience));
    EXPECT_FALSE(browser->isVisible()) << "the browser made room again";
    base::RunLoop::main().runUntil([&] { return browser->view()->layer()->runningAnimations().empty(); }, kPatience);

    // A series chosen while the server's application loads is dropped; the viewer is shown all the same.
    auto seriesOf = [](const std::string& uid) {
        auto series = Series::create();
        series->setStudyInstanceUID(std::string("2.25.31415926535.1.1"));
        series->setSeriesInstanceUID(uid);
        return series;
    };
    // Counts the "SelectData" commands the server has received. Earlier openings have sent some
    // already, so only differences between two calls mean something.
    auto selections = [&] {
        return orvixtest::imaging::commandsOfType(orvixtest::imaging::controlXml(server, "/_control/batches"), "SelectData").size();
    };
    // This has to precede the load: the wait below must catch the "Loading" status before it
    // passes.
    ASSERT_EQ(server.control("POST", "/_control/viewer?session=&stepMs=300", {}, "text/plain").status, 200);
    const auto& imaging = app()->imagingServiceController();
    app()->loadImagingSession(seriesOf("2.25.31415926535.2.2"), nullptr, nullptr);
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return imaging->appStatus() == std::optional<std::string>("Loading"); }, kPatience));
    // Taken while the first series still loads, before its own selection is sent. That one
    // selection makes before + 1; had the second series been queued as well, the total would be
    // before + 2.
    const auto before = selections();
    app()->loadImagingSession(seriesOf("2.25.31415926535.2.1"), nullptr, nullptr);
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return selectedStack() == "Stack_2.25.31415926535.2.2_1"; }, kPatience))
        << "the series chosen while ready is selected once its load is done";
    EXPECT_EQ(selections(), before + 1) << "the one chosen during the load was dropped";
    EXPECT_EQ(viewer->parentViewController().get(), app()->orvixMainViewController().get());

    // A smaller window: the layout and its cell take the new size, and a new picture fills it.
    delegate->window()->setFrame({0, 0, 320, 480});
    delegate->window()->layoutIfNeeded();
    const auto layoutSize = layout()->view()->bounds().size;
    EXPECT_EQ(layoutSize.width, 320);
    // Read after the layout has run, so that only pictures arriving from here on count as drawn
    // for the new size.
    const int resized = pictures->count;
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            // The conditions must hold at the same moment: the cell has the layout's size, a newer
            // picture has come, and the window shows it.
            return firstCell() && firstCell()->view()->bounds().size == layoutSize && pictures->count > resized &&
                   litShareOfFirstCell() > 0.05;
        },
        kPatience));
    // Compared with the controller held since the first opening: neither the changes of stack and
    // series nor the resize replaced it.
    EXPECT_EQ(firstCell()->serverRenderedContent(), content) << "the same view, resized";

    // The session's end takes the viewer with it.
    std::weak_ptr<ImagingViewController> gone = viewer;
    app()->clearViewAndWorkflowControllers();
    EXPECT_FALSE(app()->imagingViewController());
    drainAndWait(gone);
}

// The server dies while the notice of the series' stacks is up: the session's "Network Error" comes over the
// notice, and the notice's own dismissal (2 s after it showed) leaves it there until it is answered, with OK (Return
// on a keyboard) leading to the server selection.
TEST_F(ViewerAfterSignInTest, AServerThatDiesWhileTheStacksNoticeShowsIsToldUntilTheAlertIsAnswered) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_NO_FATAL_FAILURE(orvixtest::closeSearchPanelAfterSignIn(*app()));
    ASSERT_NO_FATAL_FAILURE(openTwoStackSeries());
    const auto& viewer = app()->imagingViewController();
    ASSERT_TRUE(viewer);
    // Held outside the wait so that the notice can still be asked whether it is presented after
    // the viewer has let go of it.
    std::shared_ptr<TextViewController> notice;
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            notice = viewer->textViewController();
            // The viewer may have the notice before it is presented, and the alert must come over
            // one that is really up.
            return notice && notice->presentingViewController();
        },
        kPatience))
        << "the notice of the series' two stacks shows";
    // Follows the wait at once, because the alert has to arrive within the notice's two seconds.
    ASSERT_GT(server.stop(), -1);
    const auto& navigation = app()->orvixMainNavigationController();
    // Follows the chain of presented controllers to its top, here navigation, notice, alert. Null
    // while the top is something else, such as the notice itself.
    auto topAlert = [&]() -> std::shared_ptr<ui::AlertController> {
        std::shared_ptr<ui::ViewController> top = navigation;
        while (top->presentedViewController()) top = top->presentedViewController();
        return std::dynamic_pointer_cast<ui::AlertController>(top);
    };
    std::shared_ptr<ui::AlertController> alert;
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] {
            alert = topAlert();
            return alert != nullptr;
        },
        kPatience));
    EXPECT_EQ(alert->alertTitle(), std::optional<std::string>("Network Error"));
    // Without this the rest would prove nothing: an alert that came after the notice had gone
    // could not be taken down with it.
    ASSERT_TRUE(notice->presentingViewController()) << "the alert came over the notice, while it showed";
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !notice->presentingViewController(); }, kPatience))
        << "the notice goes by itself";
    // Gives a dismissal that wrongly takes the alert along time to show before the alert is
    // checked.
    base::RunLoop::main().runFor(0.3);
    // Compares the object itself, so a second alert put up in place of the first would not pass.
    EXPECT_EQ(topAlert(), alert) << "the alert outlasts the notice";
    EXPECT_TRUE(alert->presentingViewController());
    ASSERT_TRUE(alert->view()->window()) << "on screen";
    EXPECT_TRUE(alert->answerReturn());
    ASSERT_TRUE(base::RunLoop::main().runUntil(
        [&] { return std::dynamic_pointer_cast<OrvixServerSelectionViewController>(navigation->presentedViewController()) != nullptr; },
        kPatience))
        << "OK leads to the server selection";
    EXPECT_FALSE(app()->imagingViewController());
}

}  // namespace
