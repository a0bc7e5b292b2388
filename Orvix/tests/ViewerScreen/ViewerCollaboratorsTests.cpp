// The viewer screen's collaborators on their own: the waits for stacks under a virtual clock, and the presenter,
// the session link and the dictation link on a viewer whose imaging session never connects (no server is needed
// for what they decide). What they do against a real session is in the viewer's server tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "Orvix/Models/StudyBrowserConfiguration.h"
#include "Orvix/Models/Series.h"
#include "Orvix/SessionControl/Session.h"
#include "Orvix/TovUIElements/OrvixWorkflowControllerDelegate.h"
#include "Orvix/TovUIElements/TextViewController.h"
#include "Orvix/TovUIElements/ContentControllerPresentation.h"
#include "Orvix/ViewerScreen/ImagingViewController.h"
#include "Orvix/ViewerScreen/ViewerAlertPresenter.h"
#include "Orvix/ViewerScreen/ViewerAudioVideoLink.h"
#include "Orvix/ViewerScreen/ViewerCollaborationLink.h"
#include "Orvix/ViewerScreen/ViewerDictationLink.h"
#include "Orvix/ViewerScreen/ViewerModeSwitcher.h"
#include "Orvix/ViewerScreen/ViewerSessionLink.h"
#include "Orvix/ViewerScreen/ViewerStackWaits.h"
#include "Orvix/ViewerScreen/ViewerTitleUpdater.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/net/URL.h"
#include "support/RecordingAppServices.h"
#include "support/RunningApplication.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using orvixtest::RecordingAppServices;
using orvixtest::ScopedUiState;

// The bound pumpUntil hands to the run loop. It matters only for a condition that fails to come
// true; one that holds early ends the wait at once.
constexpr double kPatience = 20.0;

// Runs the main loop until the condition holds and gives back whether it did. The result has to be
// asserted: a wait that ran out doesn't fail the test by itself.
bool pumpUntil(const std::function<bool()>& condition) { return base::RunLoop::main().runUntil(condition, kPatience); }

// ---------------------------------------------------------------------------------------------------- the waits

class ViewerStackWaitsTest : public ::testing::Test {
protected:
    // The virtual clock goes in before the waits exist, so that every timer they start runs on it
    // and no test sleeps.
    void SetUp() override {
        clock = uiState.installVirtualClock();
        // A wait runs out after 5 seconds. Each report adds one entry to reports, so the number of
        // entries tells how often the callback ran and each entry tells which cells it named.
        waits = ViewerStackWaits::create(5.0, [this](const std::vector<std::string>& cells) { reports.push_back(cells); });
    }
    // Moves the clock and lets the loop deliver what fell due, the report included, so a test can
    // check reports right after it. A test that needs the passes one at a time moves the clock
    // itself.
    void advance(double seconds) { ScopedUiState::advance(clock, seconds); }

    // Declared first and so destroyed last: the clock's installation outlasts the waits whose
    // timers depend on it.
    ScopedUiState uiState;
    std::shared_ptr<base::VirtualClock> clock;
    std::shared_ptr<ViewerStackWaits> waits;
    std::vector<std::vector<std::string>> reports;
};

// On the clock: the first wait starts at 0 and would run out at 5; the second replaces it at 3 and
// runs out at 8. The checks fall at 5.5, between the two deadlines, and at 8.5, after both.
TEST_F(ViewerStackWaitsTest, ACellsNewWaitReplacesItsSeriesAndDeadlineAndTheRunOutWaitStaysPending) {
    waits->wait("A", "series-1");
    advance(3);
    waits->wait("A", "series-2");
    EXPECT_EQ(waits->pending(), (std::vector<std::pair<std::string, std::string>>{{"A", "series-2"}}));
    advance(2.5);
    EXPECT_TRUE(reports.empty()) << "the first wait's deadline has gone with it";
    ASSERT_TRUE(waits->timerForCell("A"));
    advance(3);
    EXPECT_EQ(reports, (std::vector<std::vector<std::string>>{{"A"}}));
    // Running out ends the timer but not the wait. The two are kept apart, so a cell can be
    // pending without a timer.
    EXPECT_FALSE(waits->timerForCell("A"));
    EXPECT_TRUE(waits->isAnyPending({"A"})) << "stacks listed later are still selected";
}

// All three waits start at 0 and fall due at 5, so one step to 5.1 passes their deadlines
// together. The two left must come in a single report, not one each.
TEST_F(ViewerStackWaitsTest, WaitsRunningOutTogetherShareOneReportInTheirOrderAndAReleasedOneNeverReports) {
    waits->wait("A", "series-1");
    waits->wait("B", "series-2");
    waits->wait("C", "series-3");
    // Releasing drops both halves of a wait, the pending entry and the timer, unlike running out,
    // which drops only the timer.
    waits->release("C");
    EXPECT_FALSE(waits->isAnyPending({"C"}));
    EXPECT_FALSE(waits->timerForCell("C"));
    advance(5.1);
    ASSERT_EQ(reports.size(), 1u);
    std::vector<std::string> cells = reports.front();
    // Sorted so that the check doesn't depend on the order within the report. The pending list
    // below is compared as it stands, A before B, the order in which the waits began.
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(waits->pending(),
              (std::vector<std::pair<std::string, std::string>>{{"A", "series-1"}, {"B", "series-2"}}));
    // The clock is now at 15.1. A timer that repeated every 5 seconds would have come due again at
    // 10 and at 15.
    advance(10);
    EXPECT_EQ(reports.size(), 1u) << "a wait runs out once";
}

TEST_F(ViewerStackWaitsTest, StoppedTimersReportNothingEvenAfterTheyRanOutInThisPassAndTheWaitsStayUntilCleared) {
    waits->wait("A", "series-1");
    // The clock is moved directly, not through the fixture's advance, because that would deliver
    // the report as well. The test needs the moment between the timer firing and its report.
    clock->advance(6);
    base::RunLoop::main().runOnce();  // the timer fires; its report is for the next pass
    // At this point the timer has already fired, so cancelling timers is not enough: the report
    // waiting for the next pass has to be dropped too.
    waits->stopTimers();
    // The report would come in the first of these passes; the second catches one that was put off
    // once more.
    base::RunLoop::main().runOnce();
    base::RunLoop::main().runOnce();
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(waits->isAnyPending({"A"}));
    // Stopping the timers leaves the pending entries alone; they go only with this separate call.
    waits->clearPending();
    EXPECT_TRUE(waits->pending().empty());
}

TEST_F(ViewerStackWaitsTest, WaitsThatAreGoneReportNothing) {
    waits->wait("A", "series-1");
    // Destroys the waits while a timer is still outstanding. The callback writes to the fixture,
    // which lives on, so a late report would show up in reports.
    waits.reset();
    advance(6);
    // The first step passes the 5 second deadline; this one gives a report queued by it another
    // chance to arrive.
    advance(1);
    EXPECT_TRUE(reports.empty());
}

// ---------------------------------------------------------------------------------------------------- on a viewer

// A delegate that takes the viewer's workflow actions (or, not responding, leaves them to the application).
class ActionDelegate : public OrvixWorkflowControllerDelegate {
public:
    // The answer is fixed for the delegate's life, so one class serves for both a delegate that
    // takes actions and one that declines them.
    explicit ActionDelegate(bool responds) : _responds(responds) {}
    void dismissCurrentAndPresentViewController(const std::shared_ptr<ui::ViewController>&) override {}
    void dismissPresentedViewController(ui::ViewController&) override {}
    bool respondsToPerformAction() const override { return _responds; }
    // Records whatever arrives, even when the delegate says it doesn't respond. That lets a test
    // prove that a declining delegate was passed over.
    void performAction(const base::Dictionary& action) override { actions.push_back(action); }
    std::vector<base::Dictionary> actions;

private:
    bool _responds;
};

// A viewer on an imaging session that never connects, shown as the child of the window's root screen.
class ViewerOnItsOwnTest : public ::testing::Test {
protected:
    // The resources are copied before the viewer is created, and the parent is the window's root
    // before the viewer is shown in it. Nothing here calls connect on the imaging controller, and
    // the viewer gets no navigation item controller.
    void SetUp() override {
        orvixtest::copyShippedResources(bundle);
        session = Session::createWithURL(*net::URL::parse("http://127.0.0.1:1"));
        imaging = ImagingServiceController::create(session);
        viewer = ImagingViewController::create(session, imaging, configuration, nullptr);
        window = ScopedUiState::keyWindow();
        window->setRootViewController(parent);
        showContentViewController(*parent, viewer);
    }
    // Takes the viewer off its parent before letting go of it, and only if it is still there. The
    // last pass runs work the teardown queued while the fixture's members are still alive.
    void TearDown() override {
        if (viewer && viewer->parentViewController()) dismissContentViewController(*parent, viewer);
        viewer.reset();
        if (window) window->setRootViewController(nullptr);
        base::RunLoop::main().runOnce();
    }
    // The workflow actions that reached the application, in order.
    std::vector<base::Dictionary> applicationActions() const {
        // The recorder keeps every call since the last clearCalls, so a test that loops over cases
        // must clear it each time. A call whose action is not a dictionary is left out.
        std::vector<base::Dictionary> out;
        for (const auto& call : app->callsNamed("performAction"))
            if (const auto* action = call.arguments["action"].dictionary()) out.push_back(*action);
        return out;
    }

    // The bundle, the recorder and the UI state are set up in this order before SetUp runs, and as
    // members are destroyed in reverse, they outlive the session, the viewer and the window below.
    orvixtest::ScopedAppBundle bundle;
    RecordingAppServices::Installation app = RecordingAppServices::install();
    ScopedUiState uiState;
    StudyBrowserConfiguration::Ref configuration = StudyBrowserConfiguration::create();
    std::shared_ptr<Session> session;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<ImagingViewController> viewer;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> parent = ui::ViewController::create();
};

// Puts an alert on one line as type, tag, title, message and button. Type 21 with tag 2, title
// "Title" and message "Text" gives "21 2 Title: Text [OK]".
std::string describe(const base::Dictionary& alert) {
    return std::to_string(alert["WorkflowActionType"].integerValue()) + " " +
           std::to_string(alert["AlertTag"].integerValue()) + " " + alert["AlertTitle"].textValue() + ": " +
           alert["AlertMessage"].textValue() + " [" + alert["AlertPositiveActionTitle"].textValue() + "]";
}

using ViewerAlertPresenterTest = ViewerOnItsOwnTest;

TEST_F(ViewerAlertPresenterTest, AnAlertGoesToADelegateThatTakesActionsElseToTheApplication) {
    struct Case {
        const char* name;
        std::optional<bool> responds;  // none: no delegate
        bool toDelegate;
    } cases[] = {{"a delegate that takes actions", true, true},
                 {"a delegate that takes none", false, false},
                 {"no delegate", std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app->clearCalls();
        // Null in the last case. The local pointer keeps the delegate alive until the case's
        // checks are done.
        auto delegate = c.responds ? std::make_shared<ActionDelegate>(*c.responds) : nullptr;
        viewer->setDelegate(delegate);
        ViewerAlertPresenter::showAlert(*viewer, ViewerAlertPresenter::kCollaborationFailedAlertTag, "Title", "Text");
        // The delegate is read only where the case expects it to be reached, which implies that
        // there is one. Either way this is a copy, kept alive by the reference.
        const auto& reached = c.toDelegate ? delegate->actions : applicationActions();
        ASSERT_EQ(reached.size(), 1u);
        EXPECT_EQ(describe(reached.front()), "21 2 Title: Text [OK]");
        // The alert must go one way only, so the route not taken is counted too; with no delegate
        // at all that count is simply 0.
        EXPECT_EQ(c.toDelegate ? applicationActions().size() : (delegate ? delegate->actions.size() : 0u), 0u);
    }
}

TEST_F(ViewerAlertPresenterTest, TheNoticeShowsForTwoSecondsAndNeverOverAnotherScreen) {
    const auto clock = uiState.installVirtualClock();
    ViewerAlertPresenter presenter(viewer);
    presenter.showImageStacksAvailablePopover();
    const auto notice = presenter.textViewController();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->presentingViewController(), parent) << "a child's presentation goes through its root";
    ScopedUiState::advance(clock, 1.9);
    EXPECT_TRUE(notice->presentingViewController());
    // The notice of the viewer's own presenter is timed by the viewer: this one is hidden by hand.
    presenter.hideImageStacksAvailablePopover();
    EXPECT_FALSE(presenter.textViewController());
    EXPECT_FALSE(parent->presentedViewController());

    // With another screen already presented the notice is not shown at all: the presenter keeps no
    // controller and the other screen stays.
    auto other = ui::ViewController::create();
    parent->presentViewController(other, false);
    presenter.showImageStacksAvailablePopover();
    EXPECT_FALSE(presenter.textViewController());
    EXPECT_EQ(parent->presentedViewController(), other);

    // The parent must have nothing presented before the next notice, or it would be refused as
    // above. The pass lets the dismissal finish.
    parent->dismissViewControllerAnimated(false);
    base::RunLoop::main().runOnce();
    viewer->showImageStacksAvailablePopover();
    ASSERT_TRUE(viewer->textViewController());
    // 2.1 seconds counted from this notice's own showing, just past its two; the 1.9 spent on the
    // earlier one doesn't count.
    ScopedUiState::advance(clock, 2.1);
    EXPECT_FALSE(viewer->textViewController()) << "the viewer's notice goes after two seconds";
    EXPECT_FALSE(parent->presentedViewController());
}

TEST_F(ViewerAlertPresenterTest, WhatWasPresentedOverTheNoticeTakesItsPlaceWhenItGoes) {
    ViewerAlertPresenter presenter(viewer);
    presenter.showImageStacksAvailablePopover();
    const auto notice = presenter.textViewController();
    ASSERT_TRUE(notice && notice->presentingViewController());
    auto alert = ui::ViewController::create();
    // The alert hangs on the notice, not on the parent: parent, notice, alert. Once the notice is
    // hidden the chain must read parent, alert, so the alert isn't lost with the screen beneath
    // it.
    notice->presentViewController(alert, false);
    presenter.hideImageStacksAvailablePopover();
    EXPECT_EQ(parent->presentedViewController(), alert);
    EXPECT_FALSE(notice->presentingViewController());
}

TEST_F(ViewerAlertPresenterTest, AScreenPresentedFromTheParentTakesThePlaceOfTheOneShown) {
    ViewerAlertPresenter presenter(viewer);
    auto shown = ui::ViewController::create();
    parent->presentViewController(shown, false);
    auto form = ui::ViewController::create();
    presenter.dismissCurrentAndPresentViewController(form);
    // The screen shown has to go before the new one can take its place, which may need several
    // passes, so the test waits for the result.
    ASSERT_TRUE(pumpUntil([&] { return parent->presentedViewController() == form; }));
    EXPECT_FALSE(shown->presentingViewController());
    // Asking again for the screen already shown must not dismiss it. The pass that follows would
    // bring out a dismissal queued by mistake.
    presenter.dismissCurrentAndPresentViewController(form);
    base::RunLoop::main().runOnce();
    EXPECT_EQ(parent->presentedViewController(), form) << "the screen shown already stays";
}

using ViewerSessionLinkTest = ViewerOnItsOwnTest;

// A success and a cancelled connection stay silent. 503 has a text of its own, while 500 and 401
// share the general one; all three refusals carry tag 3.
TEST_F(ViewerSessionLinkTest, OnlyARefusedConnectionReportsItsAlertThroughTheAppController) {
    struct Case {
        std::int64_t status;
        std::string alert;  // empty: none
    } cases[] = {
        {200, ""},
        {ImagingServiceConnectionCancelledStatusCode, ""},
        {503, "21 3 User Limit Reached: Maximum number of concurrent user sessions reached. [OK]"},
        {500, "21 3 Server Error: Could not connect to server. [OK]"},
        {401, "21 3 Server Error: Could not connect to server. [OK]"},
    };
    auto delegate = std::make_shared<ActionDelegate>(true);
    viewer->setDelegate(delegate);
    ViewerSessionLink link(viewer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        delegate->actions.clear();
        // The status is handed to the link directly, so each outcome can be tried without a
        // server.
        link.imagingServiceDidConnectWithStatusCode(c.status);
        if (c.alert.empty()) {
            EXPECT_TRUE(delegate->actions.empty());
        } else {
            ASSERT_EQ(delegate->actions.size(), 1u);
            EXPECT_EQ(describe(delegate->actions.front()), c.alert);
        }
    }
    EXPECT_FALSE(link.streamWaitNotice()) << "no notice without a connection";
}

using ViewerDictationLinkTest = ViewerOnItsOwnTest;

TEST_F(ViewerDictationLinkTest, DictationIsAvailableOnlyWithAnEntryAndWithoutAScreenNothingIsActiveOrBlocked) {
    struct Case {
        const char* name;
        StudyBrowserConfiguration::Entry entry;
        bool available;
    } cases[] = {{"no entry", std::nullopt, false},
                 {"an empty entry", base::Dictionary{}, false},
                 {"an entry of another service", base::Dictionary{{"Type", "other"}}, true}};
    // Created once, before any entry is set. The link must therefore look at the configuration at
    // each question and not keep an earlier answer.
    ViewerDictationLink link(viewer);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing entry and an empty dictionary both count as no dictation; any content is
        // enough, even for a service of another type.
        configuration->setDictationInformation(c.entry);
        EXPECT_EQ(link.dictationIsAvailable(), c.available);
        EXPECT_EQ(viewer->dictationIsAvailable(), c.available);
    }
    // The last case left an entry in the configuration, so dictation is available here and still
    // not active: availability alone neither blocks a study nor opens a form.
    EXPECT_FALSE(link.dictationIsActive());
    EXPECT_TRUE(link.canLoadNewimage(Series::create())) << "without an active dictation any study loads";
    link.toggleDictationOverlay();
    link.displayDictationViewController();
    EXPECT_FALSE(parent->presentedViewController()) << "no report form without a dictation screen";
}

// ---------------------------------------------------------------------------------------------------- a viewer gone

// Every collaborator holds its viewer weakly: once the viewer has gone, what is left of one does nothing.
TEST(ViewerCollaboratorsTest, ACollaboratorWhoseViewerHasGoneDoesNothing) {
    orvixtest::ScopedAppBundle bundle;
    orvixtest::copyShippedResources(bundle);
    auto app = RecordingAppServices::install();
    ScopedUiState uiState;
    auto session = Session::createWithURL(*net::URL::parse("http://127.0.0.1:1"));
    auto imaging = ImagingServiceController::create(session);
    // The viewer is never put in a window or under a parent, so nothing on the screen holds it and
    // the reset below can free it.
    auto viewer = ImagingViewController::create(session, imaging, StudyBrowserConfiguration::create(), nullptr);
    const std::weak_ptr<ImagingViewController> weak = viewer;
    ViewerModeSwitcher modes(weak);
    ViewerAlertPresenter alerts(weak);
    ViewerCollaborationLink collaboration(weak);
    ViewerDictationLink dictation(weak);
    ViewerAudioVideoLink audioVideo(weak);
    ViewerTitleUpdater title(weak);
    ViewerSessionLink sessionLink(weak);
    viewer.reset();
    // Everything after this depends on it: if a collaborator or the imaging controller held the
    // viewer strongly, the calls below would reach a live one and prove nothing.
    ASSERT_TRUE(weak.expired());

    EXPECT_FALSE(modes.currentInteractionMode());
    // Calls without an expectation are checked by returning at all; what they might have sent to
    // the application is counted at the end.
    modes.toggleInteractionMode();
    modes.prepareForTransition(nullptr);
    modes.transitionToSize({100, 100});
    modes.showCine();
    modes.dismissCine();
    alerts.showImageStacksAvailablePopover();
    EXPECT_FALSE(alerts.textViewController());
    alerts.presentImageQualityPanel();
    alerts.dismissCurrentAndPresentViewController(ui::ViewController::create());
    // Both values are sent, so that the start and the end of a collaboration are each tried
    // without a viewer.
    collaboration.collaborationStartedChanged(true);
    collaboration.collaborationStartedChanged(false);
    collaboration.collaborationSessionHasBeenRemoved();
    collaboration.collaborationFailedWithMessage("failed");
    collaboration.collaboratingTypeChanged(CollaboratingTypeHost);
    collaboration.collaborationCanInteractChanged(true);
    collaboration.collaborationHostSharingImagesChanged(false);
    collaboration.toggleCollaborationAcetate();
    EXPECT_FALSE(collaboration.hostNotSharingImagesMessage());
    EXPECT_FALSE(dictation.dictationIsAvailable());
    EXPECT_FALSE(dictation.dictationIsActive());
    dictation.toggleDictationOverlay();
    dictation.displayDictationViewController();
    audioVideo.startAudioVideo();
    audioVideo.endAudioVideoSession();
    audioVideo.observeAudioVideoSession();
    title.updateTitle();
    sessionLink.imagingServiceConnected();
    // With a live viewer 503 raises the user limit alert, so a link that failed to notice the loss
    // would show up in the counts below.
    sessionLink.imagingServiceDidConnectWithStatusCode(503);
    sessionLink.applicationDidEnterBackground();
    sessionLink.applicationWillTerminate();
    EXPECT_FALSE(sessionLink.streamWaitNotice());
    // Lets work that was put off to the next pass run before the application's calls are counted.
    base::RunLoop::main().runOnce();
    EXPECT_TRUE(app->callsNamed("performAction").empty());
    EXPECT_TRUE(app->callsNamed("showModalAlert").empty());
}

}  // namespace
