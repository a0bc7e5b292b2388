// The measure mode on a view in a window, driven by the touch simulator on a virtual clock: each touch timeline
// gives the exact remote input the view queued, the loupe's label and crosshair, the placed-measurement
// notifications and the session's image qualities; then the state listeners, the labels and delete.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Orvix/ImagingSession/ClientEngineCollaborationModel.h"
#include "Orvix/ImagingSession/ClientEngineQualityModel.h"
#include "Orvix/ImagingSession/ImagingServiceController.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Zentile/State/ZTValueChangedEventArgs.h"
#include "Orvix/Measurements/LoupeCrosshairView.h"
#include "Orvix/Measurements/LoupeViewController.h"
#include "Orvix/Measurements/MeasureInteractionModeController.h"
#include "Zentile/Session/ZTWebClient.h"
#include "Orvix/Viewer/ServerRenderedView.h"
#include "Orvix/Viewer/ServerRenderedViewController.h"
#include "Orvix/Viewer/TOVViewInfo.h"
#include "Viewer/ViewerTestSupport.h"
#include "platform/base/NotificationCenter.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace {

using Entries = std::vector<std::string>;

// Counts the calls that close the viewer's menu and study browser. Nothing sets the count back, so
// a test compares it before and after one touch.
class Delegate : public orvixtest::imaging::RecordingImagingDelegate {
public:
    void closeImageViewerMenuAndStudyBrowser() override { ++closes; }
    int closes = 0;
};

// The character at index 7 of these texts is the digit that makeController turns into the view's
// path, so kGuid gives "View7" and kOtherGuid gives "View8".
const std::string kGuid = viewertest::guidText(7);
const std::string kOtherGuid = viewertest::guidText(8);

// Holds one server-rendered view whose measure mode is active from the start, a simulator for the
// fingers and a clock that the tests move by hand. Input is read from the client's queue of
// commands, and notifications are collected through one observer that stays registered until
// TearDown.
class MeasureModeTest : public viewertest::ViewerStateTest {
public:
    void SetUp() override {
        ViewerStateTest::SetUp();
        clock = ui.installVirtualClock();
        // The first view covers y 0 to 600 of this window, which leaves a strip below it where a
        // test can place a second view.
        window = orvixtest::ScopedUiState::keyWindow({0, 0, 375, 667});
        imaging = ImagingServiceController::create(session);
        delegate = std::make_shared<Delegate>();
        imaging->setDelegate(delegate);
        imaging->collaborationModel()->setCollaborationCanInteract(true);
        // The state names Measure as the interaction mode before a controller exists, so the
        // controller made below starts in it without a mode change. The three quality numbers are
        // what qualities() shows later: 80/40 at rest, and the maximum 95 for both during a touch.
        imagingState()->initialize(viewertest::xml(
            "<ApplicationState><Single2DView><InteractionMode>Measure</InteractionMode><Annotation><Type>"
            "LinearMeasurement</Type></Annotation></Single2DView><ViewList><GUID-" +
            kGuid + "><Cursor>Arrow</Cursor></GUID-" + kGuid + "><GUID-" + kOtherGuid + "><Cursor>Arrow</Cursor></GUID-" +
            kOtherGuid + "></ViewList><Zentile><InteractiveQuality>40</InteractiveQuality><FullQuality>80</FullQuality>"
                         "</Zentile><MaxJpegQuality>95</MaxJpegQuality></ApplicationState>"));
        // Done after the initial values are in and before the loop is drained, so that the changes
        // a test makes do not mix with the loading of the state.
        imagingState()->clearChanges();
        viewertest::drainMainLoop();
        controller = makeController(kGuid, {0, 0, 375, 600});
        mode = measureMode(controller);
        // A fatal failure in SetUp keeps the test body from running, so the tests use `mode`
        // without checking it for null.
        ASSERT_TRUE(mode && mode->isActive());
        touches = std::make_unique<ui::TouchSimulator>(window);
        // With nullptr as the sender, a placement by a second view is recorded as well. The
        // sender's pointer is what tells the views apart.
        base::NotificationCenter::defaultCenter()->addObserver(
            observer, kPlacedMeasurementNotification, nullptr,
            [this](const base::Notification& n) { placedBy.push_back(n.object.get()); });
        // Input queued while the view was being connected belongs to no touch, so the first
        // newCommands() of a test begins after it.
        skipCommands();
    }
    // The observer goes first, because its callback captures this fixture and must not run while
    // the members are released. The simulator and the views then go before the imaging service and
    // the session state they work with.
    void TearDown() override {
        base::NotificationCenter::defaultCenter()->removeObserver(observer.get());
        touches.reset();
        for (auto& c : controllers) c->view()->removeFromSuperview();
        controllers.clear();
        mode.reset();
        imaging.reset();
        ViewerStateTest::TearDown();
    }

    std::shared_ptr<ZTApplicationState> imagingState() const { return imaging->framework()->state(); }
    std::optional<std::string> value(const std::string& path) const {
        return imagingState()->stateManager()->getValue(path);
    }
    // Drains the main loop after the write, so that listeners which run from it have done so when
    // the caller looks at the loupe or the mode.
    void setValue(const std::string& path, const std::string& text) {
        imagingState()->stateManager()->setValue(path, text);
        viewertest::drainMainLoop();
    }
    // Builds a connected view under the window, with `frame` in window coordinates. The guid must
    // be one of those in the state's ViewList if its cursor is to be followed, and its text must
    // have at least 7 characters, or substr throws.
    ServerRenderedViewController::Ref makeController(const std::string& guid, ui::Rect frame) {
        auto info = TOVViewInfo::create(ZTGuid::guidWithString(guid), "2d", "View" + guid.substr(7, 1));
        auto c = ServerRenderedViewController::create(info, nullptr, imaging);
        c->view()->setFrame(frame);
        window->addSubview(c->view());
        // The view is marked as connected before input transmission is worked out again, so that
        // the update sees the connected state.
        c->serverRenderedView()->setIsViewConnected(true);
        c->updateInputTransmissionEnabled();
        // TearDown takes the views in this list off the window, so a controller made by a test
        // needs no cleaning up of its own.
        controllers.push_back(c);
        return c;
    }
    // Gives null when the controller found under the name is of another type, which is why callers
    // assert the result before using it.
    static std::shared_ptr<MeasureInteractionModeController> measureMode(const ServerRenderedViewController::Ref& c) {
        return std::dynamic_pointer_cast<MeasureInteractionModeController>(
            c->interactionModeControllerNamed(MeasureInteractionModeName));
    }
    // Moves the virtual clock by `seconds`; 0.65 takes 26 steps of 0.025, and 0.02 is a single
    // shorter step.
    void advance(double seconds) {
        // In steps, so that the loupe's timer runs as it would.
        for (double left = seconds; left > 1e-9; left -= 0.025)
            orvixtest::ScopedUiState::advance(clock, std::min(0.025, left));
    }
    // The queue is not emptied by reading it, so `seen` marks how far the test has read. Moving it
    // to the end drops what is there from later comparisons.
    void skipCommands() { seen = imaging->framework()->client()->queuedCommands().size(); }
    // The input queued since the last call, as "Event X Y Buttons Modifiers" or "Event KeyCode Modifiers".
    Entries newCommands(bool withPath = false) {
        Entries out;
        const auto commands = imaging->framework()->client()->queuedCommands();
        for (std::size_t i = seen; i < commands.size(); ++i) {
            const auto& c = commands[i];
            if (c->getChildText("__Type") != "InputEvent") continue;
            // A missing child becomes empty text, so an event without Modifiers reads "KeyUp 46 "
            // and fails the comparison instead of stopping the test.
            auto t = [&](const char* child) { return c->getChildText(child).value_or(""); };
            const auto event = t("EventType");
            const auto text = event == "KeyDown" || event == "KeyUp"
                                  ? event + " " + t("KeyCode") + " " + t("Modifiers")
                                  : event + " " + t("X") + " " + t("Y") + " " + t("Buttons") + " " + t("Modifiers");
            // The path tells which view sent the input, as in "View7 MouseEnter 0 0 0 0"; tests
            // with a single view leave it out.
            out.push_back(withPath ? t("Path") + " " + text : text);
        }
        seen = commands.size();
        return out;
    }
    // Full quality comes first and interactive quality second, so "80/40" is the state at rest;
    // "-" stands for a value that is absent.
    std::string qualities() const {
        return value(kFullQualityPath).value_or("-") + "/" + value(kInteractiveQualityPath).value_or("-");
    }
    // This and the next two helpers go through the loupe's controller, which is null once the mode
    // is deactivated, so they may be called only while the mode is active.
    std::string label() const { return mode->loupeViewController()->measurementTooltip()->text(); }
    // The tests below see 0 for a plain cursor, 1 for a hand cursor, and 2 once the finger has
    // been held long enough to press, whatever the cursor.
    std::uint64_t crosshair() const { return mode->loupeViewController()->crosshairView()->crosshairState(); }
    bool loupeHidden() const { return mode->loupeViewController()->view()->isHidden(); }

    orvixtest::ScopedUiState ui;
    std::shared_ptr<base::VirtualClock> clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<Delegate> delegate;
    std::vector<ServerRenderedViewController::Ref> controllers;
    ServerRenderedViewController::Ref controller;
    std::shared_ptr<MeasureInteractionModeController> mode;
    std::unique_ptr<ui::TouchSimulator> touches;
    std::shared_ptr<base::Object> observer = viewertest::makeObserver();
    // Used for comparing identities and never dereferenced, so it does not matter whether the
    // sender is still alive.
    std::vector<const base::Object*> placedBy;
    // Index into the client's queue of the first command that newCommands() has not yet read.
    std::size_t seen = 0;
};

// Runs the rows one after another on the same mode, without setting it up again, so a timer, a
// pressed button or a raised quality left by one touch would show up in the checks.
TEST_F(MeasureModeTest, TouchTimelinesGiveTheirRemoteInput) {
    struct During {
        std::string label;
        std::uint64_t crosshair;
    };
    // One touch and its expected outcome. `commands` must match in full and in order, so an
    // additional move or a missing leave fails the row just as a wrong coordinate does.
    struct Row {
        const char* name;
        // Runs the touch; `during` is called while the finger is still down.
        std::function<void(MeasureModeTest&, const std::function<void()>& during)> script;
        Entries commands;
        std::optional<During> during;  // none: no pointer gesture at all
        bool loupeHiddenAfter;
        int placed;
    };
    const std::vector<Row> rows = {
        {"hold 0.4 s and lift",
         [](MeasureModeTest& t, const std::function<void()>& during) {
             // 0.4 s is long enough for the pointer to enter the view but too short for a press,
             // so the label still asks for a hold and no MouseDown is sent. The touch counts as a
             // placement all the same.
             auto f = t.touches->touchDown({100, 300});
             t.advance(0.4);
             during();
             t.touches->touchUp(f);
         },
         {"MouseEnter 100 300 0 0", "MouseMove 100 300 0 0", "MouseLeave 0 0 0 0"},
         During{"Hold to start measurement", 0},
         true,
         1},
        {"hold 0.6 s, drag, lift",
         [](MeasureModeTest& t, const std::function<void()>& during) {
             auto f = t.touches->touchDown({100, 300});
             t.advance(0.65);
             // The press is sent with this first move and not when the hold is over. MouseDown
             // therefore carries the point where the finger went down, 100 300, and the move to
             // 120 310 follows it.
             t.touches->touchMove(f, {120, 310});
             t.advance(0.02);
             t.touches->touchMove(f, {140, 330});
             during();
             t.touches->touchUp(f);
         },
         {"MouseEnter 100 300 0 0", "MouseMove 100 300 0 0", "MouseDown 100 300 1 0", "MouseMove 120 310 1 0",
          "MouseMove 140 330 1 0", "MouseUp 140 330 0 0", "MouseLeave 0 0 0 0"},
         During{"", 2},
         true,
         1},
        {"moves every 0.3 s never press",
         [](MeasureModeTest& t, const std::function<void()>& during) {
             auto f = t.touches->touchDown({100, 300});
             // The touch lasts 1.5 s in total, but no stretch between two moves is longer than 0.3
             // s. The row fails if the hold is measured from the touch down instead of from the
             // last move.
             for (int i = 1; i <= 4; ++i) {
                 t.advance(0.3);
                 t.touches->touchMove(f, {100.0 + 10 * i, 300});
             }
             t.advance(0.3);
             during();
             t.touches->touchUp(f);
         },
         {"MouseEnter 100 300 0 0", "MouseMove 100 300 0 0", "MouseMove 110 300 0 0", "MouseMove 120 300 0 0",
          "MouseMove 130 300 0 0", "MouseMove 140 300 0 0", "MouseLeave 0 0 0 0"},
         During{"Hold to start measurement", 0},
         true,
         1},
        {"a second finger within 0.1 s pans or zooms",
         [](MeasureModeTest& t, const std::function<void()>&) {
             auto f = t.touches->touchDown({100, 300});
             t.advance(0.05);
             // The second finger comes after 0.05 s, before the pointer has entered the view, so
             // not even a MouseEnter is queued. This script never calls `during`, in line with its
             // empty entry in the row.
             auto g = t.touches->touchDown({200, 300});
             // Long enough for a hold begun by the first finger to turn into a press, if the
             // second finger had not ended it.
             t.advance(0.6);
             t.touches->touchesUp({f, g});
         },
         {},
         std::nullopt,
         true,
         0},
        {"a hold lifted where it went down presses nothing: no empty measurement",
         [](MeasureModeTest& t, const std::function<void()>& during) {
             auto f = t.touches->touchDown({100, 300});
             // The loupe already shows the pressed state, with an empty label and crosshair 2,
             // while the remote side has seen no button yet. Without a move the press is never
             // sent, so no MouseUp follows either.
             t.advance(0.65);
             during();
             t.touches->touchUp(f);
         },
         {"MouseEnter 100 300 0 0", "MouseMove 100 300 0 0", "MouseLeave 0 0 0 0"},
         During{"", 2},
         true,
         1},
        {"a cancelled touch leaves and is placed, the loupe stays",
         [](MeasureModeTest& t, const std::function<void()>& during) {
             auto f = t.touches->touchDown({100, 300});
             t.advance(0.65);
             t.touches->touchMove(f, {110, 300});
             during();
             // A cancel releases the button at the last known point, 110 300, before the pointer
             // leaves, so the remote side is not left with a pressed button. It differs from a
             // lift in that the loupe remains visible.
             t.touches->cancelAll();
         },
         {"MouseEnter 100 300 0 0", "MouseMove 100 300 0 0", "MouseDown 100 300 1 0", "MouseMove 110 300 1 0",
          "MouseUp 110 300 0 0", "MouseLeave 0 0 0 0"},
         During{"", 2},
         false,
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row begins with a hidden loupe. The row with the second finger depends on this, as
        // it expects the loupe to be hidden without ever having shown it.
        mode->loupeViewController()->hideLoupeAndResetPosition();
        placedBy.clear();
        const int closesBefore = delegate->closes;
        bool duringRan = false;
        row.script(*this, [&] {
            duringRan = true;
            // A failed ASSERT leaves this lambda and not the test, which is enough to protect the
            // uses of `row.during` below it.
            ASSERT_TRUE(row.during);
            EXPECT_EQ(label(), row.during->label);
            EXPECT_EQ(crosshair(), row.during->crosshair);
            EXPECT_FALSE(loupeHidden());
            EXPECT_EQ(qualities(), "95/95") << "both at the highest while touching";
            EXPECT_TRUE(mode->loupeRefreshTimer());
        });
        // Checks both directions: a row with expectations must have reached them, and a row
        // without them must not have called `during`.
        EXPECT_EQ(duringRan, row.during.has_value());
        advance(0.6);  // no timer left to fire
        // Read after the wait, so a press or a move sent late by a timer would appear as an
        // additional entry.
        EXPECT_EQ(newCommands(), row.commands);
        EXPECT_EQ(static_cast<int>(placedBy.size()), row.placed);
        if (row.placed) {
            EXPECT_EQ(placedBy.front(), controller.get());
        }
        EXPECT_EQ(loupeHidden(), row.loupeHiddenAfter);
        EXPECT_EQ(qualities(), "80/40") << "restored";
        // A touch that becomes a pointer gesture closes the menu and the study browser once,
        // however many moves it has; two fingers leave them alone.
        EXPECT_EQ(delegate->closes - closesBefore, row.during ? 1 : 0);
        EXPECT_FALSE(mode->loupeRefreshTimer());
        EXPECT_FALSE(mode->mouseRefreshTimer());
        EXPECT_EQ(mode->mouseButtonState(), 0u);
    }
}

TEST_F(MeasureModeTest, DeactivationMidTouchReleasesAndRestoresTheQualities) {
    // The first hold ends before the press is due and the second goes past it, so the mode is left
    // once with the button up and once with it down.
    for (const double hold : {0.3, 0.7}) {
        SCOPED_TRACE(hold);
        // The previous pass ended in Navigate, so the mode has to be switched back before the next
        // touch.
        if (!mode->isActive()) setValue("/Single2DView/InteractionMode", "Measure");
        skipCommands();
        auto f = touches->touchDown({50, 60});
        advance(hold);
        // The button goes down with the first move after the hold.
        if (hold > 0.5) touches->touchMove(f, {60, 60});
        // Makes sure that the touch had raised the qualities; without that, finding 80/40
        // afterwards would prove nothing.
        ASSERT_EQ(qualities(), "95/95");
        // A mode change in the middle of the touch.
        setValue("/Single2DView/InteractionMode", "Navigate");
        ASSERT_FALSE(mode->isActive());
        EXPECT_EQ(qualities(), "80/40");
        EXPECT_FALSE(mode->loupeViewController());
        EXPECT_TRUE(controller->serverRenderedView()->gestureRecognizers().size() > 0) << "navigate's gestures";
        // Taking the recogniser off the view cancels its gesture: released, left, placed.
        Entries expected = {"MouseEnter 50 60 0 0", "MouseMove 50 60 0 0"};
        if (hold > 0.5) {
            expected.push_back("MouseDown 50 60 1 0");
            expected.push_back("MouseMove 60 60 1 0");
            expected.push_back("MouseUp 60 60 0 0");
        }
        expected.push_back("MouseLeave 0 0 0 0");
        advance(0.6);
        EXPECT_EQ(newCommands(), expected) << "the button is released, no press after deactivation";
        // The simulator's finger is still down after the mode has gone. Lifting it here lets the
        // next pass begin without a finger on the window.
        touches->touchUp(f);
        advance(0.1);
    }
}

// Writes each kind of measurement into the state, as the server would, and reads the loupe's text.
// Lengths, areas and angles are shown with two decimals, mean and deviation with three, and a
// point's value as it stands: 40.126 becomes "40.13mm²" and 101.5 becomes "101.500".
TEST_F(MeasureModeTest, LabelsFollowTheMeasurementSubtrees) {
    struct Case {
        const char* subtree;
        const char* element;
        std::string label;
        std::uint64_t lines;
    };
    const std::vector<Case> cases = {
        {"Linear", "<Linear><Length>12.345</Length><UnitOfMeasure>mm</UnitOfMeasure></Linear>", "12.35mm", 1},
        {"ROI",
         "<ROI><Mean>101.5</Mean><StdDev>3.25</StdDev><Area>40.126</Area><UnitOfMeasure>mm</UnitOfMeasure></ROI>",
         "Mean: 101.500\nStd. Dev.: 3.250\nArea: 40.13mm²", 3},
        {"Angle", "<Angle><Value>33.333</Value></Angle>", "Angle: 33.33", 1},
        {"Point", "<Point><Value>-512 HU</Value></Point>", "-512 HU", 1},
    };
    const std::string base = "/Single2DView/Annotation/Measurement";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtree);
        auto manager = imagingState()->stateManager();
        // The old subtree is deleted and the new one set before a single drain of the loop, so the
        // label is read with the new tree in place.
        manager->deleteTree(base + "/" + c.subtree);
        manager->setTree(base + "/" + c.subtree, viewertest::xml(c.element));
        viewertest::drainMainLoop();
        if (std::string(c.subtree) == "Point") {
            // The point's value arrives as a change of the value itself.
            setValue(base + "/Point/Value", "-511 HU");
            EXPECT_EQ(label(), "-511 HU");
            continue;
        }
        EXPECT_EQ(label(), c.label);
        EXPECT_EQ(mode->loupeViewController()->measurementLabelLines(), c.lines);
    }

    // Removed and registered again on reactivation: one update per change, on the new loupe.
    setValue("/Single2DView/InteractionMode", "Navigate");
    // The mode has a new loupe controller from here on. label() fetches it anew with each call, so
    // the check below reads the new one.
    setValue("/Single2DView/InteractionMode", "Measure");
    int updates = 0;
    auto manager = imagingState()->stateManager();
    auto counter = viewertest::makeObserver();
    // Handlers are registered as an object with a selector, so the counter has to be a
    // base::Object. It writes through `n` into a local of the test and is therefore unregistered
    // before the test ends.
    struct Count : base::Object {
        int* n;
        void changed(const std::shared_ptr<ZTValueChangedEventArgs>&) { ++*n; }
    };
    auto count = std::make_shared<Count>();
    count->n = &updates;
    manager->addChildChangedHandler(base + "/Angle", count, base::Selector(&Count::changed, "changed:"));
    // The handler sits on Angle while the write goes to Angle/Value, so this also shows that a
    // change of a child is reported to its parent's handler, and just once.
    setValue(base + "/Angle/Value", "10.5");
    EXPECT_EQ(label(), "Angle: 10.50");
    EXPECT_EQ(updates, 1);
    manager->removeChildChangedHandler(base + "/Angle", count, base::Selector(&Count::changed, "changed:"));
}

TEST_F(MeasureModeTest, CursorAndAnnotationTypeListeners) {
    const std::string cursor = "/ViewList/GUID-" + kGuid + "/Cursor";
    struct Case {
        const char* cursor;
        bool pressed;
        std::uint64_t crosshair;
    };
    // The state starts with Arrow, so OpenHand comes first, and the rows without a press alternate
    // between 1 and 0. A cursor change that was missed would leave the value of the row before.
    for (const auto& c : {Case{"OpenHand", false, 1}, Case{"Arrow", false, 0}, Case{"PointedHand", false, 1},
                          Case{"Cross", false, 0}, Case{"PointedHand", true, 2}, Case{"Arrow", true, 2}}) {
        SCOPED_TRACE(std::string(c.cursor) + (c.pressed ? " pressed" : ""));
        std::shared_ptr<ui::Touch> f;
        if (c.pressed) {
            f = touches->touchDown({10, 400});
            advance(0.65);
        }
        // In the pressed rows the cursor changes while the finger is down. The mode takes over the
        // new type, but the crosshair stays at 2.
        setValue(cursor, c.cursor);
        EXPECT_EQ(mode->cursorType(), c.cursor);
        EXPECT_EQ(crosshair(), c.crosshair);
        if (f) {
            touches->touchUp(f);
            advance(0.1);
        }
    }

    std::vector<std::string> tools;
    base::NotificationCenter::defaultCenter()->addObserver(
        observer, kChangeMeasurementToolNotification, nullptr, [&](const base::Notification& n) {
            EXPECT_EQ(n.object.get(), mode.get());
            tools.push_back(n.userInfo[kMeasureUserInfoKey].textValue());
        });
    // The state starts with LinearMeasurement, so these are two real changes and each must be
    // reported once, in this order.
    setValue("/Single2DView/Annotation/Type", "ROIMeasurement");
    setValue("/Single2DView/Annotation/Type", "AngleMeasurement");
    EXPECT_EQ(tools, (std::vector<std::string>{"ROIMeasurement", "AngleMeasurement"}));
    // The callback refers to the local `tools`, so it has to go before the test returns. Naming
    // the notification leaves the observer's other registration for TearDown.
    base::NotificationCenter::defaultCenter()->removeObserver(observer.get(), kChangeMeasurementToolNotification);
}

// Two views in measure mode receive the same delete notification, and the one where the last
// measurement was placed answers it. If both answered, the key would be sent twice.
TEST_F(MeasureModeTest, DeleteGoesOnlyThroughTheViewThatPlacedLast) {
    // The second view lies directly below the first, at y 600 to 660, so a touch at y 630 reaches
    // it and not the first one.
    auto other = makeController(kOtherGuid, {0, 600, 375, 60});
    auto otherMode = measureMode(other);
    ASSERT_TRUE(otherMode && otherMode->isActive());
    // The key is sent between an enter and a leave at 0 0, because no finger is on the view when
    // the notification arrives.
    const Entries deletion = {"MouseEnter 0 0 0 0", "MouseMove 0 0 0 0", "KeyDown 46 0", "KeyUp 46 0",
                              "MouseLeave 0 0 0 0"};
    auto withPath = [&](const std::string& path) {
        Entries out;
        for (const auto& e : deletion) out.push_back(path + " " + e);
        return out;
    };
    auto post = [] {
        base::NotificationCenter::defaultCenter()->postNotification(kDeleteSelectedMeasurementNotification);
    };

    post();
    EXPECT_EQ(newCommands(), Entries{}) << "nothing placed yet";

    auto f = touches->touchDown({100, 300});
    // 0.3 s brings no press, yet the touch counts as a placement, which is all this test needs.
    advance(0.3);
    touches->touchUp(f);
    advance(0.1);
    // Drops the input of the touch itself, so that the next comparison holds the deletion alone.
    skipCommands();
    EXPECT_TRUE(mode->didPlaceLastMeasurment());
    EXPECT_FALSE(otherMode->didPlaceLastMeasurment());
    post();
    EXPECT_EQ(newCommands(true), withPath("View7")) << "once, from the first view";

    f = touches->touchDown({100, 630});
    advance(0.3);
    touches->touchUp(f);
    advance(0.1);
    skipCommands();
    // A placement in one view takes the mark away from the other, so at most one of them answers
    // the next post.
    EXPECT_FALSE(mode->didPlaceLastMeasurment());
    EXPECT_TRUE(otherMode->didPlaceLastMeasurment());
    post();
    EXPECT_EQ(newCommands(true), withPath("View8")) << "once, from the other view";
}

}  // namespace
