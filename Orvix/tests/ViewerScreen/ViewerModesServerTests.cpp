// The viewer's interaction modes, its cine screen and its title against the reference server's viewer: the mode
// is read back from the server's copy of the state, the measurement bar from the screen's children and the
// toolbar of the navigation controller the viewer sits in.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zentile/Framework/ZTFramework.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Measurements/MeasurementBarViewController.h"
#include "Orvix/Models/Series.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/TovUIElements/OrvixMainNavigationItemController.h"
#include "Zentile/State/ZTApplicationState.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/Viewer/CellViewController.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/OrvixCineViewController.h"
#include "Orvix/ViewerScreen/OrvixFeaturesManager.h"
#include "Orvix/ViewerScreen/ViewerModeSwitcher.h"
#include "Orvix/Viewer/OrvixImageQualityViewController.h"
#include "Orvix/Viewer/OrvixLayoutController.h"
#include "Orvix/Viewer/OrvixStudyContentInImageViewerTracker.h"
#include "Orvix/Viewer/OrvixTrackedStudyInfo.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/TovLayoutViewController.h"
#include "platform/base/NotificationCenter.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/SizeTransition.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// Landscape on purpose: the rotation tests swap the sides to 768x1024, so a width taken before the
// turn can be told from one taken after it.
const ui::Rect kScreen{0, 0, 1024, 768};

// SetUp builds only the surroundings: window, navigation controller, title items and tracker. The
// viewer stays null until a test calls open(), so a test can first prepare its own session or
// launch link and pass it in.
class ViewerModesTest : public ImagingSessionTest {
protected:
    void SetUp() override {
        copyShippedResources(bundle);
        ImagingSessionTest::SetUp();
        // The window covers the screen, so that a change of the screen's size reaches the viewer.
        ui::Screen::mainScreen()->setBounds(kScreen);
        window = ScopedUiState::keyWindow(kScreen);
        // The parent is the navigation's root, so the bar's toolbar items and the title are read
        // from the parent, while whether the toolbar is hidden is read from the navigation.
        navigation = ui::NavigationController::create(parent);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        items = OrvixMainNavigationItemController::create(parent->navigationItem());
        tracker = OrvixStudyContentInImageViewerTracker::create();
    }
    void TearDown() override {
        // The viewer is null when a test stops before open() has made it, and it has no parent
        // when open() stops before showing it. Neither case has anything to dismiss.
        if (viewer && viewer->parentViewController()) dismissContentViewController(*parent, viewer);
        viewer.reset();
        // Clearing the root takes the navigation and its parent screen off the window before the
        // base class tears down what it set up.
        window->setRootViewController(nullptr);
        ImagingSessionTest::TearDown();
    }

    // The viewer on a new imaging session, connected, shown in the navigation's root screen, its cells built and
    // the server's application ready.
    void open(const std::shared_ptr<Session>& given = nullptr) {
        // A given session is used as it stands, so its launch link has to be set before this call;
        // the viewer is built from it a few lines further down.
        session = given ? given : makeSession();
        app->setCurrentSession(session);
        imaging = ImagingServiceController::create(session);
        controllers.push_back(imaging);
        viewer = ImagingViewController::create(session, imaging, configuration, items);
        viewer->setStudyContentInImageViewerTracker(tracker);
        viewer->view()->setFrame(parent->view()->bounds());
        imaging->connect();
        showContentViewController(*parent, viewer);
        ASSERT_TRUE(pumpUntil([&] {
            // The list of cells may itself be absent before a layout has arrived, hence the test
            // of the list before empty() is called on it.
            const auto& cells = viewer->layoutViewController()->orderedCellViewControllers();
            return viewer->firstNonDicomLoadComplete() && cells && !cells->empty() && viewer->appStatusReady();
        })) << "the first layout update came, built the cells, and the application is ready";
    }
    // Reads the client's own copy without waiting, so it shows a change as soon as the viewer has
    // made it. With no value at the path the result is nullopt.
    std::optional<std::string> clientMode() {
        return imaging->framework()->state()->getValueWithAppStatePath("/Single2DView/InteractionMode");
    }
    // The server's copy of the mode and the annotation type, as "mode/type".
    std::string serverMode() {
        // A missing value becomes "-", so a state with a type but no mode reads
        // "-/LinearMeasurement" and cannot be taken for a mode that is set.
        return serverValue("/Single2DView/InteractionMode").value_or("-") + "/" +
               serverValue("/Single2DView/Annotation/Type").value_or("-");
    }
    // Client changes reach the server later, so this pumps the loop until the text matches. It
    // returns false when the wait ends without a match, and callers then print serverMode() to
    // show what was there.
    bool serverHas(const std::string& expected) {
        return pumpUntil([&] { return serverMode() == expected; });
    }
    // The server sets the mode (an empty text stands for none), and the client has it.
    void serverSetsMode(const std::string& mode) {
        // The change is made on the server's side, and the wait below is needed because a toggle
        // that ran before the client had the new mode would act on the old one.
        ASSERT_NO_FATAL_FAILURE(serverDiff(modified("/Single2DView/InteractionMode", mode)));
        // value_or("") lets an absent mode and an empty one count as the same, which the "no mode"
        // cases depend on.
        ASSERT_TRUE(pumpUntil([&] { return clientMode().value_or("") == mode; })) << mode;
    }
    std::shared_ptr<MeasurementBarViewController> bar() const {
        return viewer->featuresManager()->measurementBarViewController();
    }
    // The measurement bar is the viewer's child and its tools are on the navigation's toolbar.
    bool barShown() const {
        // Four things must hold together: the parent is the viewer, the toolbar has items, it is
        // visible, and the bar's own view lies in no other view. isViewLoaded() and viewIfLoaded()
        // keep the check from loading that view itself.
        return bar()->parentViewController() == viewer && !parent->toolbarItems().empty() &&
               !navigation->isToolbarHidden() && !(bar()->isViewLoaded() && bar()->viewIfLoaded()->superview());
    }
    // Not the plain opposite of barShown(): a bar without a parent whose items are still on the
    // toolbar fails both. That is why tests check the two separately.
    bool barGone() const {
        return !bar()->parentViewController() && parent->toolbarItems().empty() && navigation->isToolbarHidden();
    }
    // Returns the manager's own pointer by reference, so each call sees the current screen and
    // holds no extra count on it. A test that wants to follow a closed screen must take a weak
    // pointer before closing.
    const std::shared_ptr<OrvixCineViewController>& cine() const { return viewer->featuresManager()->cineViewController(); }

    // Members are destroyed in reverse order, so the bundle and the UI state, declared first,
    // outlast the window, the controllers and the viewer.
    ScopedAppBundle bundle;
    ScopedUiState uiState;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> parent = ui::ViewController::create();
    std::shared_ptr<ui::NavigationController> navigation;
    OrvixMainNavigationItemController::Ref items;
    OrvixStudyContentInImageViewerTracker::Ref tracker;
    StudyBrowserConfiguration::Ref configuration = StudyBrowserConfiguration::create();
    std::shared_ptr<Session> session;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<ImagingViewController> viewer;
};

// ---------------------------------------------------------------------------------------------------- modes

TEST_F(ViewerModesTest, TheToggleMeasuresFromNavigatingOrNoModeAndNavigatesFromMeasuring) {
    // A failed ASSERT inside open() leaves only open(). The wrapper is what ends the test; without
    // it the loop would go on with a viewer that is not ready.
    ASSERT_NO_FATAL_FAILURE(open());
    struct Case {
        const char* name;
        std::string before;  // the server's mode; empty for none
        bool measuringFirst; // the mode was set, with the bar, by the viewer's change to measure mode
        std::string after;   // the server's "mode/type"
        bool bar;
    } cases[] = {
        {"lower-case navigate", "navigate", false, "Measure/LinearMeasurement", true},
        {"no mode", "", false, "Measure/LinearMeasurement", true},
        {"measuring", "Measure", true, "Navigate/LinearMeasurement", false},
        {"another mode", "Pan", false, "Navigate/LinearMeasurement", false},
    };
    // The cases share one viewer, so each ends by navigating with the bar gone. "Pan" shows that a
    // mode which is neither navigating nor empty toggles to navigating, not to measuring.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.measuringFirst) {
            viewer->changeInteractionModeToMeasurement();
            ASSERT_TRUE(barShown());
            // The case before left the server at "Navigate/LinearMeasurement", which is also the
            // result expected here after the toggle. Without this wait the later check could pass
            // on that leftover value.
            ASSERT_TRUE(serverHas(c.before + "/LinearMeasurement"));
        } else {
            ASSERT_NO_FATAL_FAILURE(serverSetsMode(c.before));
        }
        viewer->toggleInteractionMode();
        EXPECT_TRUE(serverHas(c.after)) << serverMode();
        EXPECT_EQ(barShown(), c.bar);
        EXPECT_EQ(barGone(), !c.bar);
        // For the cases that already navigate this is a repeated call, which must leave the bar
        // gone.
        viewer->changeInteractionModeToNavigation();
        ASSERT_TRUE(barGone());
        // The client's change is in before the server changes the mode again.
        ASSERT_TRUE(pumpUntil([&] { return serverValue("/Single2DView/InteractionMode") == "Navigate"; }));
    }
}

TEST_F(ViewerModesTest, AToolFromTheNotificationMeasuresWithItsTypeWithoutTheBar) {
    ASSERT_NO_FATAL_FAILURE(open());
    // The notification's object carries the annotation type, so the server ends with
    // "AngleMeasurement" and not the "LinearMeasurement" that the toggle gives.
    base::NotificationCenter::defaultCenter()->postNotification(
        kChangeToMeasurementModeNotification, std::make_shared<MeasurementAnnotationType>("AngleMeasurement"));
    EXPECT_TRUE(serverHas("Measure/AngleMeasurement")) << serverMode();
    // The mode is Measure and yet the bar is absent: the two are set separately, and a tool chosen
    // this way sets the mode alone.
    EXPECT_TRUE(barGone());
    // The bar's done posts the change back to navigating.
    viewer->changeInteractionModeToMeasurement();
    ASSERT_TRUE(barShown());
    bar()->postNotificationToChangeToNavigationMode();
    EXPECT_TRUE(serverHas("Navigate/LinearMeasurement")) << serverMode();
    EXPECT_TRUE(barGone());
}

TEST_F(ViewerModesTest, ARotationPassesThroughNavigatingAndMeasuresAgainOnlyIfItWasMeasuring) {
    ASSERT_NO_FATAL_FAILURE(open());
    struct Case {
        const char* name;
        bool measuring;  // before the rotation, through the toggle
        std::string mode; // the server's mode otherwise
        bool measuresAfter;
    } cases[] = {
        {"measuring", true, "", true},
        {"navigating", false, "Navigate", false},
        {"no mode", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.measuring) {
            viewer->toggleInteractionMode();
            ASSERT_TRUE(barShown());
            ASSERT_TRUE(pumpUntil([&] { return serverMode() == "Measure/LinearMeasurement"; }));
        } else {
            ASSERT_NO_FATAL_FAILURE(serverSetsMode(c.mode));
        }
        // The test holds the coordinator itself, so it can look at the state between the start of
        // the size change and its completion.
        auto coordinator = std::make_shared<ui::TransitionCoordinator>();
        viewer->viewWillTransitionToSize({768, 1024}, coordinator);
        // The client's copy is read, since nothing has pumped the loop since the call. With "no
        // mode" the value goes from empty to "Navigate" here and stays there after completion.
        EXPECT_EQ(clientMode(), "Navigate") << "navigating while the size changes";
        EXPECT_TRUE(barGone());
        // Completing runs what the viewer left for the end of the transition. In the measuring
        // case that brings back "Measure" and the bar at once, with no wait in between.
        coordinator->complete();
        EXPECT_EQ(clientMode(), c.measuresAfter ? "Measure" : "Navigate");
        EXPECT_EQ(barShown(), c.measuresAfter);
        EXPECT_TRUE(serverHas(c.measuresAfter ? "Measure/LinearMeasurement" : "Navigate/LinearMeasurement"))
            << serverMode();
        viewer->changeInteractionModeToNavigation();
        ASSERT_TRUE(pumpUntil([&] { return serverValue("/Single2DView/InteractionMode") == "Navigate"; }));
    }
}

TEST_F(ViewerModesTest, TheScreensRotationRestoresMeasuringAndMovesTheQualityPanelsAnchor) {
    ASSERT_NO_FATAL_FAILURE(open());
    viewer->toggleInteractionMode();
    ASSERT_TRUE(barShown());
    const auto& panel = viewer->featuresManager()->imageQualityViewController();
    // The panel has to be on screen during the rotation, as its popover's anchor is what gets
    // checked afterwards.
    panel->setIsVisible(true);
    // Unlike the test above, this turns the whole screen, and the change reaches the viewer
    // through the window that covers it.
    ASSERT_TRUE(ui::transitionMainScreenToBounds({0, 0, 768, 1024}));
    EXPECT_TRUE(barShown()) << "measuring again after the rotation";
    EXPECT_EQ(clientMode(), "Measure");
    const auto anchor = panel->popoverPresentationController()->sourceRect();
    // 384 is half the new width of 768. Half the old width of 1024 would be 512, so an anchor kept
    // from before the rotation fails.
    EXPECT_EQ(anchor.x(), 384);
    EXPECT_EQ(anchor.y(), 0);
    EXPECT_EQ(anchor.width(), 1);
    panel->setIsVisible(false);
}

// The switcher holds nothing but its viewer: one of its own drives the viewer's session and bar as the viewer's
// does, and takes the bar from a screen that held it before.
TEST_F(ViewerModesTest, ASwitcherOfItsOwnMeasuresWithTheViewersBarTakenFromItsFormerParent) {
    ASSERT_NO_FATAL_FAILURE(open());
    ViewerModeSwitcher switcher(viewer);
    auto former = ui::ViewController::create();
    // Adding the child and then telling it that it has moved is the usual pair of containment
    // calls; it gives the bar a real parent before the switcher needs it.
    former->addChildViewController(bar());
    bar()->didMoveToParentViewController(former);
    ASSERT_NO_FATAL_FAILURE(serverSetsMode("navigate"));
    // The mode is returned as the server wrote it, in lower case, and the toggle that follows
    // still takes it for navigating.
    EXPECT_EQ(switcher.currentInteractionMode(), "navigate");
    switcher.toggleInteractionMode();
    EXPECT_TRUE(serverHas("Measure/LinearMeasurement")) << serverMode();
    EXPECT_TRUE(barShown());
    EXPECT_TRUE(former->childViewControllers().empty()) << "the bar has one parent";
    // The second toggle chooses its direction from the current mode, so the switcher must already
    // read "Measure" before it is called.
    ASSERT_TRUE(pumpUntil([&] { return switcher.currentInteractionMode() == "Measure"; }));
    switcher.toggleInteractionMode();
    EXPECT_TRUE(serverHas("Navigate/LinearMeasurement")) << serverMode();
    EXPECT_TRUE(barGone());
    switcher.dismissCine();
    EXPECT_FALSE(cine()) << "no cine to close";
}

// ---------------------------------------------------------------------------------------------------- cine

TEST_F(ViewerModesTest, ShowCineOpensTheScreenNavigatingAndASecondCallClosesIt) {
    ASSERT_NO_FATAL_FAILURE(open());
    viewer->toggleInteractionMode();
    ASSERT_TRUE(barShown());
    viewer->showCine();
    // A weak pointer, so that the test does not itself keep the screen alive and spoil the expiry
    // check below.
    std::weak_ptr<OrvixCineViewController> first = cine();
    ASSERT_TRUE(cine());
    EXPECT_EQ(cine()->parentViewController(), viewer);
    EXPECT_EQ(cine()->view()->superview(), viewer->view());
    EXPECT_EQ(cine()->view()->frame(), viewer->view()->bounds());
    EXPECT_TRUE(barGone()) << "cine opens navigating";
    EXPECT_TRUE(serverHas("Navigate/LinearMeasurement"));
    ASSERT_TRUE(pumpUntil([&] { return cine()->bufferTotalCount() > 0; })) << "the cine asks the server for frames";

    viewer->showCine();
    EXPECT_FALSE(cine());
    // Work still queued on the main loop may hold the screen, so the queue is emptied before its
    // release is checked.
    drainMainLoop();
    EXPECT_TRUE(first.expired()) << "the closed screen is released with its cine";
    // Polls the server's record of received commands, because DestroyCine arrives some time after
    // the screen has closed on the client.
    EXPECT_TRUE(pumpUntil([&] { return !commandsOfType(controlXml(*server, "/_control/batches"), "DestroyCine").empty(); }));

    // A third call opens a new one.
    viewer->showCine();
    ASSERT_TRUE(cine());
    EXPECT_NE(cine(), first.lock());
}

TEST_F(ViewerModesTest, ACineScreenThatClosesItselfOrALoadLeavesNoneBehindAndASelectionNavigates) {
    ASSERT_NO_FATAL_FAILURE(open());
    viewer->showCine();
    ASSERT_TRUE(cine());
    std::weak_ptr<OrvixCineViewController> closed = cine();
    // Calls the button's handler directly, with no sender. The manager's pointer must be empty
    // straight away, while the release of the screen is checked only after the loop is drained.
    cine()->closeButtonPressed(nullptr);
    EXPECT_FALSE(cine()) << "the features manager hears of the close";
    drainMainLoop();
    EXPECT_TRUE(closed.expired());
    viewer->showCine();
    ASSERT_TRUE(cine()) << "the next request makes a new screen";

    // Loading data closes it too, and a selection navigates.
    std::weak_ptr<OrvixCineViewController> loaded = cine();
    // Measuring is switched on while the cine is open, so the one selection below has both to
    // undo: the screen and the bar.
    viewer->changeInteractionModeToMeasurement();
    ASSERT_TRUE(barShown());
    auto series = Series::create();
    series->setStudyInstanceUID(kChestStudy);
    series->setSeriesInstanceUID(kLungSeries);
    viewer->selectVolume(nullptr, series, nullptr);
    EXPECT_FALSE(cine());
    // Holds whether the screen has been released or merely taken out of the viewer, as the loop
    // has not been drained since the selection.
    EXPECT_FALSE(loaded.lock() && loaded.lock()->parentViewController());
    EXPECT_TRUE(barGone());
    EXPECT_EQ(clientMode(), "Navigate");
    EXPECT_FALSE(waitForCommands("LoadData").empty());
}

// ---------------------------------------------------------------------------------------------------- title

OrvixTrackedStudyInfo::Ref study(const std::optional<std::string>& key, const std::string& name) {
    // A key of nullopt makes a study that cannot be told apart by key, and the name is the text
    // the title is expected to show.
    auto info = OrvixTrackedStudyInfo::create();
    info->setStudyIdentifierKey(key);
    info->setPatientName(name);
    return info;
}

TEST_F(ViewerModesTest, TheTitleFollowsTheTrackedStudiesAndTheLayout) {
    ASSERT_NO_FATAL_FAILURE(open());
    auto title = [&] {
        // The marker is written first so that a notification which leaves the title alone shows up
        // as "unchanged", as it does for a participant.
        parent->navigationItem()->setTitle("unchanged");
        base::NotificationCenter::defaultCenter()->postNotification(ImagingViewsDataChangedNotification);
        return parent->navigationItem()->title();
    };
    tracker->setFirstTrackedStudy(study("A", "Doe^Jane"));
    tracker->setSecondTrackedStudy(study("B", "Roe^Rick"));
    EXPECT_EQ(title(), "Doe^Jane") << "one cell: the first study";

    ASSERT_EQ(server->control("POST", "/_control/layout?name=1x2", {}, "text/plain").status, 200);
    // The layout is changed on the server, so the client must have reached split view before any
    // title for two studies can be expected.
    ASSERT_TRUE(pumpUntil([&] { return viewer->isInSplitViewMode(); }));
    struct Case {
        const char* name;
        std::optional<std::string> firstKey, secondKey;
        bool participant;
        std::string title;
    } cases[] = {
        {"two keys", "A", "B", false, "Multiple Patients"},
        {"the same key twice", "A", "A", false, "Doe^Jane"},
        {"the first without a key", std::nullopt, "B", false, "Roe^Rick"},
        {"the second without a key", "A", std::nullopt, false, "Doe^Jane"},
        {"a participant", "A", "B", true, "unchanged"},
    };
    // Keys decide, not names: "A" and "A" give the first study's name although the names differ,
    // while "A" and "B" give "Multiple Patients". With one key missing, the study that has a key
    // supplies the title.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tracker->setFirstTrackedStudy(study(c.firstKey, "Doe^Jane"));
        tracker->setSecondTrackedStudy(study(c.secondKey, "Roe^Rick"));
        imaging->collaborationModel()->setCollaboratingType(c.participant ? CollaboratingTypeParticipant
                                                                          : CollaboratingTypeNone);
        EXPECT_EQ(title(), c.title);
    }
    // The last case leaves the session as a participant, for whom the title is not touched, so the
    // full screen checks need this reset.
    imaging->collaborationModel()->setCollaboratingType(CollaboratingTypeNone);

    // Full screen: the study of the enlarged view.
    tracker->setFirstTrackedStudy(study("A", "Doe^Jane"));
    tracker->setSecondTrackedStudy(study("B", "Roe^Rick"));
    ASSERT_EQ(server->control("POST", "/_control/layout?name=Full%20Screen", {}, "text/plain").status, 200);
    ASSERT_TRUE(pumpUntil([&] { return viewer->isInFullScreenMode(); }));
    drainMainLoop();
    for (const bool second : {true, false}) {
        // The "value" entry chooses the study: true for the second, false for the first.
        base::NotificationCenter::defaultCenter()->postNotification(UpdateFullScreenPatientTitleNotification, nullptr,
                                                                    base::Dictionary{{"value", second}});
        EXPECT_EQ(parent->navigationItem()->title(), second ? "Roe^Rick" : "Doe^Jane");
        // title() overwrites the text and posts the general data change, so the right name here
        // shows that the choice of study outlives the notification that made it.
        EXPECT_EQ(title(), second ? "Roe^Rick" : "Doe^Jane");
    }
}

TEST_F(ViewerModesTest, AnImageViewerLinksTitleWinsOverTheStudies) {
    auto launched = makeSession();
    // The link carries the title encoded, with %20 for the space, while the parameters set below
    // hold the plain text that the title must show.
    launched->setLaunchURL(net::URL::parse(server->baseURL() + "/imageviewer?title=Shared%20case"));
    launched->setMutableURLParameters(base::Dictionary{{"title", "Shared case"}});
    // The rest of the test means something only for a session in image viewer launch mode, so that
    // is confirmed before the viewer is opened.
    ASSERT_EQ(launched->urlLaunchMode(), URLLaunchMode::imageViewer);
    ASSERT_NO_FATAL_FAILURE(open(launched));
    // With one cell, this study would otherwise make the title "Doe^Jane", so "Shared case" can
    // only come from the link.
    tracker->setFirstTrackedStudy(study("A", "Doe^Jane"));
    base::NotificationCenter::defaultCenter()->postNotification(ImagingViewsDataChangedNotification);
    EXPECT_EQ(parent->navigationItem()->title(), "Shared case");
}

}  // namespace
}  // namespace orvixtest::imaging
