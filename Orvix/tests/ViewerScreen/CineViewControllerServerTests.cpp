// The cine screen against the reference server's viewer: the server generates the cine's frame list, holds its
// frame answers back on cue so the test acts while the cine buffers, and then lets them go. The display refresh
// is stepped by hand, so playback states are what the screen set, not what time did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Zentile/Cine/ZTCineView.h"
#include "Zentile/Cine/ZTCinematicController.h"
#include "ImagingSession/ImagingSessionTestSupport.h"
#include "Orvix/Viewer/OrvixCineControlsPopoverViewController.h"
#include "Orvix/ViewerScreen/OrvixCineViewController.h"
#include "platform/base/NotificationCenter.h"
#include "support/ScopedAppBundle.h"
#include "support/ScopedUiState.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/SizeTransition.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

using namespace zentile;
using namespace orvix;

namespace orvixtest::imaging {
namespace {

// show() waits until the catalogue reports exactly this total, and the drag tests divide the
// view's height by it, so another phantom size changes their expected frame indexes as well as the
// waits.
constexpr std::int64_t kFrames = 128;  // the server's phantom has this many slices
// Limit in seconds for one wait on the catalogue or on all the frames. Each of these waits ends as
// soon as its condition holds, so the length costs time only when a test is failing.
constexpr double kCinePatience = 90.0;
// Touch points are written for this size: (400, 300) is the middle of the view, and the height of
// 600 over 128 frames gives the drag tests their 4.6875 points per frame.
const ui::Rect kBounds{0, 0, 800, 600};

// Keeps the screen while it is shown, as the features manager does, and lets it go when told it was dismissed.
class DismissalRecorder : public OrvixCineViewControllerDelegate {
public:
    // The reference is dropped inside the callback itself. A test that has given up its own
    // pointer can therefore look at a weak one straight after closing and see whether anything
    // else still keeps the screen alive.
    void cineViewControllerWasDismissed() override {
        ++dismissed;
        screen.reset();
    }
    // Set by show() and emptied by the callback. TearDown reads a non-null value as a screen that
    // is still open and closes it.
    std::shared_ptr<OrvixCineViewController> screen;
    // Belongs to one screen, since show() makes a new recorder each time; a second notification
    // for the same screen would show as 2.
    int dismissed = 0;
};

// Counts the taps that ask the viewer to close its menu.
class MenuDelegate : public RecordingImagingDelegate {
public:
    void closeImageViewerMenuAndStudyBrowser() override { ++closed; }
    int closed = 0;
};

// Builds a window with a plain parent controller and a connected imaging session. A test usually
// calls hold(true), opens the cine with show(), acts while no frame can arrive, then calls
// hold(false) and waits with buffered(). Touches go through the window, so they take the same
// route to the gesture recognizers as a user's.
class CineScreenTest : public ImagingSessionTest {
protected:
    // The display link is switched to manual stepping before any cine exists. Otherwise a refresh
    // could advance the frame between a test's setCurrentFrameIndex() and its check. A failed
    // assertion here skips the test body but TearDown still runs, so TearDown has to cope with a
    // recorder that was never made.
    void SetUp() override {
        ImagingSessionTest::SetUp();
        base::Bundle::setMainBundlePath(ScopedAppBundle::shippedResources());
        ui::DisplayLink::setSteppedByHand(true);
        // The window covers the screen, so a change of the screen's size reaches the viewer and its children.
        ui::Screen::mainScreen()->setBounds(kBounds);
        window = ScopedUiState::keyWindow(kBounds);
        viewer = ui::ViewController::create();
        window->setRootViewController(viewer);
        imaging = connected();
        ASSERT_TRUE(imaging);
        menu = std::make_shared<MenuDelegate>();
        imaging->setDelegate(menu);
        // hold() puts this key in its query to address this session alone, so an empty one is
        // refused here rather than surfacing later as a cine that never stops or starts buffering.
        key = sessionKey();
        ASSERT_FALSE(key.empty());
    }
    // Order matters: an open cine is closed while its session and window still exist, and the hold
    // is lifted while the server can still be reached, which is before the base class's TearDown.
    // The stepping mode and the bundle path are process-wide and would otherwise carry over into
    // later tests.
    void TearDown() override {
        if (recorder && recorder->screen) recorder->screen->closeCine();
        recorder.reset();
        hold(false);
        window.reset();
        viewer.reset();
        ui::DisplayLink::setSteppedByHand(false);
        base::Bundle::setMainBundlePath("");
        ImagingSessionTest::TearDown();
    }

    // Switches the server's withholding of frame answers for this session. The catalogue still
    // comes while held, which is why show() can finish. The status is checked so that a refused
    // request is reported here and not only as a later timeout.
    void hold(bool held) {
        auto answer =
            server->control("POST", "/_control/viewer?session=" + key + "&holdCine=" + (held ? "true" : "false"));
        EXPECT_EQ(answer.status, 200) << answer.body;
    }
    // The viewer's showCine: the screen as its child, over its view. It waits for the frame catalogue.
    std::shared_ptr<OrvixCineViewController> show() {
        // A fresh recorder for each screen restarts the dismissal count at 0 and lets go of
        // whatever the previous recorder still held.
        recorder = std::make_shared<DismissalRecorder>();
        auto screen = OrvixCineViewController::create(imaging, imaging->session()->server(), kBounds);
        screen->setDelegate(recorder);
        recorder->screen = screen;
        // The view goes in between the two containment calls, so the screen is already in the
        // window's hierarchy when it is told that it has moved to its parent.
        viewer->addChildViewController(screen);
        viewer->view()->addSubview(screen->view());
        screen->didMoveToParentViewController(viewer);
        // Waits for the total and not for frames, so this returns under a hold too. It uses EXPECT
        // because GoogleTest's fatal assertions cannot be used in a function that returns a value;
        // after a timeout the caller still gets the screen.
        EXPECT_TRUE(pumpUntil([&] { return screen->bufferTotalCount() == kFrames; }, kCinePatience))
            << screen->bufferTotalCount();
        return screen;
    }
    // Call it only with the hold lifted, because under a hold no frame arrives and the whole limit
    // passes before it answers false.
    bool buffered(const std::shared_ptr<OrvixCineViewController>& screen) {
        return pumpUntil([&] { return screen->bufferReceivedCount() == kFrames; }, kCinePatience);
    }
    std::int64_t playback(const std::shared_ptr<OrvixCineViewController>& screen) {
        return screen->cineController()->playbackState();
    }
    // A one-finger vertical drag on the cine view, in steps; `then` runs before the finger lifts.
    void drag(double fromY, const std::vector<double>& toYs, const std::function<void()>& then = {}) {
        // Each call is one complete touch at x = 400. The callback runs with the finger still
        // down, so a test can tell what the movement did from what lifting the finger does.
        ui::TouchSimulator touches(window);
        auto touch = touches.touchDown({400, fromY});
        for (double y : toYs) touches.touchMove(touch, {400, y});
        if (then) then();
        touches.touchUp(touch);
    }
    // Reads the server's record of received commands, which can hold cines closed earlier in the
    // same test. Callers therefore look for their own id instead of counting entries.
    std::vector<std::string> destroyedCines() {
        std::vector<std::string> ids;
        for (const auto& command : commandsOfType(controlXml(*server, "/_control/batches"), "DestroyCine"))
            ids.push_back(command->getChildText("CinematicId").value_or(""));
        return ids;
    }

    // Declared before the window and the controllers, so it is destroyed after them.
    ScopedUiState uiState;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> viewer;
    std::shared_ptr<ImagingServiceController> imaging;
    std::shared_ptr<MenuDelegate> menu;
    std::shared_ptr<DismissalRecorder> recorder;
    std::string key;
};

// The counts are fed in by hand while the server holds its frames, so no real arrival can change
// the label between a step and its check.
TEST_F(CineScreenTest, TheBufferLabelFollowsTheCountsAndEmptiesWhenFull) {
    hold(true);
    auto screen = show();
    // Held: the catalogue is here, no frame yet.
    EXPECT_EQ(screen->bufferLabel()->text(), "Buffering 0%");
    // Slider values are zero-based frame indexes: 128 frames give 0 to 127.
    EXPECT_EQ(screen->sliceScrollSlider()->maximumValue(), kFrames - 1);

    // total, received -> text (the counts as the controller reports them).
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> table = {{0, 0, ""},
                                                                                    {0, 7, ""},
                                                                                    {200, 85, "Buffering 42%"},
                                                                                    {3, 2, "Buffering 66%"},
                                                                                    {100, 99, "Buffering 99%"},
                                                                                    {100, 100, ""},
                                                                                    {3, 0, "Buffering 0%"}};
    // The percentage is cut, not rounded: 85 of 200 is 42.5 and shows 42, 2 of 3 is 66.7 and shows
    // 66. So 100% never appears before the last frame, and then the label is empty. A total of 0
    // gives an empty label whatever was received.
    for (const auto& [total, received, text] : table) {
        // The total is set on the controller first and the screen told afterwards, before the
        // received count is given, so that each row is judged against its own total.
        screen->cineController()->setMaxFrameCount(total);
        screen->maxFrameCountChanged();
        screen->framesReceived(received);
        EXPECT_EQ(screen->bufferLabel()->text(), text) << total << " / " << received;
    }
    // The row with 100 of 100 counts as completed buffering, which can start playback; the cine is
    // stopped again before the real frames come.
    screen->cineController()->pause();

    // The real counts again: once every frame is in, the label is empty.
    screen->cineController()->setMaxFrameCount(kFrames);
    // The real total has to be back before the hold is lifted, or the arriving frames would be
    // measured against the last row's total of 3.
    screen->maxFrameCountChanged();
    hold(false);
    ASSERT_TRUE(buffered(screen));
    EXPECT_EQ(screen->bufferLabel()->text(), "");
}

TEST_F(CineScreenTest, WhatTheUserAskedForLastIsEnteredWhenBufferingCompletes) {
    // One row is a set of user actions made under a hold, the playback state they must give at
    // once, and the state the screen must enter by itself when the last frame is in.
    struct Case {
        const char* name;
        std::function<void(OrvixCineViewController&)> whileBuffering;
        std::int64_t stateWhileBuffering;
        std::int64_t stateWhenBuffered;
    };
    // Sends the button's own event, so the screen's handler runs as it would for a finger.
    auto press = [](OrvixCineViewController& screen) {
        screen.playPauseButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    };
    auto reverseOn = [](OrvixCineViewController& screen) {
        auto controls = screen.cineControls();
        // The popover has not been presented here, so its view, and the switch in it, must be
        // loaded before the switch can be used.
        controls->loadViewIfNeeded();
        // Setting the switch by code is followed by an explicit event, because the event is what
        // brings the change to the handler.
        controls->reverseSwitch()->setOn(true);
        controls->reverseSwitch()->sendActionsForControlEvents(ui::ControlEventValueChanged);
    };
    // The rows separate two things: the state now and the action armed for the end of buffering.
    // An untouched screen is paused but armed to play forward. Play and pause set both. Reverse
    // changes a playing cine at once, but turned on while paused it leaves the armed action at
    // forward. Moving the slider disarms automatic playback.
    const std::vector<Case> cases = {
        {"untouched", [](OrvixCineViewController&) {}, ZTCinePlaybackStatePaused, ZTCinePlaybackStateForward},
        {"play", press, ZTCinePlaybackStateForward, ZTCinePlaybackStateForward},
        {"play then pause",
         [&](OrvixCineViewController& s) {
             press(s);
             press(s);
         },
         ZTCinePlaybackStatePaused, ZTCinePlaybackStatePaused},
        {"reverse on, then play",
         [&](OrvixCineViewController& s) {
             reverseOn(s);
             press(s);
         },
         ZTCinePlaybackStateReverse, ZTCinePlaybackStateReverse},
        {"reverse on while paused, not played", reverseOn, ZTCinePlaybackStatePaused, ZTCinePlaybackStateForward},
        {"play, then reverse on",
         [&](OrvixCineViewController& s) {
             press(s);
             reverseOn(s);
         },
         ZTCinePlaybackStateReverse, ZTCinePlaybackStateReverse},
        {"slider moved",
         [](OrvixCineViewController& s) {
             // With no frame received the slider cannot actually reach 3; that the user touched it
             // is enough to keep the cine paused.
             s.sliceScrollSlider()->setValue(3);
             s.sliceScrollSlider()->sendActionsForControlEvents(ui::ControlEventValueChanged);
         },
         ZTCinePlaybackStatePaused, ZTCinePlaybackStatePaused},
    };
    // Every case gets its own screen on the same session. The hold is put back before show(), so
    // the new cine starts without frames, and the screen is closed at the end so that the next one
    // is the parent's only child.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hold(true);
        auto screen = show();
        c.whileBuffering(*screen);
        EXPECT_EQ(playback(screen), c.stateWhileBuffering);
        // The button is selected for playback in either direction, so reverse counts as playing
        // here.
        EXPECT_EQ(screen->playPauseButton()->isSelected(), c.stateWhileBuffering != ZTCinePlaybackStatePaused);
        hold(false);
        ASSERT_TRUE(buffered(screen));
        EXPECT_EQ(playback(screen), c.stateWhenBuffered);
        EXPECT_EQ(screen->playPauseButton()->isSelected(), c.stateWhenBuffered != ZTCinePlaybackStatePaused);
        screen->closeCine();
    }
}

TEST_F(CineScreenTest, TheSliderStaysOnReceivedFramesAndPausesPlayback) {
    hold(true);
    auto screen = show();
    auto slider = screen->sliceScrollSlider();
    auto move = [&](double value) {
        slider->setValue(value);
        slider->sendActionsForControlEvents(ui::ControlEventValueChanged);
    };
    // None received: frame 0.
    move(50);
    // The lower limit holds even with nothing received: the last received index would be -1, and
    // the slider is set back to 0 instead.
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(screen->cineController()->currentFrameIndex(), 0);

    // Thirty received: the last of them, frame 29, is as far as the slider goes.
    screen->framesReceived(30);
    move(50);
    EXPECT_EQ(slider->value(), 29);
    EXPECT_EQ(screen->cineController()->currentFrameIndex(), 29);
    move(12.7);
    // A position between two frames is cut to the lower one: 12.7 is frame 12, not 13.
    EXPECT_EQ(screen->cineController()->currentFrameIndex(), 12);

    // It pauses a playing cine and keeps it paused once buffered.
    hold(false);
    ASSERT_TRUE(buffered(screen));
    // The moves made during buffering disarmed automatic playback, so completing it starts
    // nothing.
    EXPECT_EQ(playback(screen), ZTCinePlaybackStatePaused);
    screen->playPauseButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(playback(screen), ZTCinePlaybackStateForward);
    move(100);
    EXPECT_EQ(playback(screen), ZTCinePlaybackStatePaused);
    // The slider changes the armed action as well as the current state, unlike a drag on the
    // image, which leaves it at forward.
    EXPECT_EQ(screen->actionWhenBufferingCompletes(), ZTCinePlaybackStatePaused);
    EXPECT_EQ(screen->cineController()->currentFrameIndex(), 100);

    // While the user holds the slider the cine's frame changes leave it where the finger is.
    slider->sendActionsForControlEvents(ui::ControlEventTouchDown);
    screen->cineController()->setCurrentFrameIndex(5);
    EXPECT_EQ(slider->value(), 100);
    // Releasing the slider lets it follow again: the change to frame 5 was ignored while it was
    // held, the next one to frame 6 moves it.
    slider->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    screen->cineController()->setCurrentFrameIndex(6);
    EXPECT_EQ(slider->value(), 6);
}

TEST_F(CineScreenTest, OneFingerDragsStepThroughTheFramesAndWrap) {
    hold(true);
    auto screen = show();
    // Root view 600 high over 128 frames: one frame per 4.6875 points. A drag during buffering leaves automatic
    // playback armed.
    drag(300, {320, 330});
    // The first move, to 320, only begins the pan; frames are counted from there. The remaining 10
    // points over 4.6875 are 2.13, so frame 2. Counting from the touch at 300 would give 30 points
    // and frame 6.
    EXPECT_EQ(screen->cineController()->currentFrameIndex(), 2);
    EXPECT_EQ(screen->actionWhenBufferingCompletes(), ZTCinePlaybackStateForward);
    hold(false);
    ASSERT_TRUE(buffered(screen));
    ASSERT_EQ(playback(screen), ZTCinePlaybackStateForward);

    // Less than a frame's share from where the drag began: nothing moves and playback goes on.
    const auto before = screen->cineController()->currentFrameIndex();
    // The pan begins at 312 and only 3 more points follow, below the 4.6875 of one frame. The
    // checks run before the finger lifts, so a pause that was undone on release would still be
    // seen. The frame can be compared exactly because the display link does not step by itself.
    drag(300, {312, 315}, [&] {
        EXPECT_EQ(playback(screen), ZTCinePlaybackStateForward);
        EXPECT_EQ(screen->cineController()->currentFrameIndex(), before);
    });
    EXPECT_EQ(playback(screen), ZTCinePlaybackStateForward);

    // Up by more than the frames ahead of frame 0: paused, wrapped around to the end.
    screen->cineController()->setCurrentFrameIndex(0);
    // The last point is 280 - 14.0625 = 265.9375, which is 22.0625 above the 288 where the pan
    // began; over 4.6875 that is 4.7, cut to 4.
    drag(300, {288, 280.0 - 3 * 600.0 / kFrames});
    EXPECT_EQ(playback(screen), ZTCinePlaybackStatePaused);
    // Counted from where the pan began (12 points up): 22.06 points more are four whole frames back from 0.
    EXPECT_EQ(screen->cineController()->currentFrameIndex(), kFrames - 4);
    // The drag paused the cine without touching the action armed for the end of buffering.
    EXPECT_EQ(screen->actionWhenBufferingCompletes(), ZTCinePlaybackStateForward);
}

TEST_F(CineScreenTest, EachClosingPathTellsTheDelegateOnceAndTheCineIsDestroyed) {
    // Each path goes through a control, the screen's size or real touches, never through
    // closeCine() directly, so the wiring from the user's action to the closing is tested too.
    const std::vector<std::pair<const char*, std::function<void(OrvixCineViewController&)>>> paths = {
        {"close button",
         [](OrvixCineViewController& s) {
             s.closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
         }},
        {"rotation",
         [](OrvixCineViewController&) {
             ui::transitionMainScreenToBounds({0, 0, 600, 800});
         }},
        {"pinch",
         [this](OrvixCineViewController&) {
             ui::TouchSimulator touches(window);
             auto fingers = touches.touchesDown({{380, 300}, {420, 300}});
             std::vector<std::shared_ptr<ui::Touch>> list(fingers.begin(), fingers.end());
             // The fingers start 40 points apart and end 240 apart, all in one continuous
             // movement.
             for (double spread = 30; spread <= 120; spread += 30)
                 touches.touchesMove({{list[0], {400 - spread, 300}}, {list[1], {400 + spread, 300}}});
             touches.touchesUp(fingers);
         }},
        {"tap then drag",
         [this](OrvixCineViewController&) {
             ui::TouchSimulator touches(window);
             touches.tap({400, 300});
             auto touch = touches.touchDown({400, 300}, 2);
             for (double y = 320; y <= 380; y += 20) touches.touchMove(touch, {400, y});
             touches.touchUp(touch);
         }},
        {"two-finger drag",
         [this](OrvixCineViewController&) {
             ui::TouchSimulator touches(window);
             auto fingers = touches.touchesDown({{380, 200}, {420, 200}});
             std::vector<std::shared_ptr<ui::Touch>> list(fingers.begin(), fingers.end());
             for (double y = 220; y <= 300; y += 20) touches.touchesMove({{list[0], {380, y}}, {list[1], {420, y}}});
             touches.touchesUp(fingers);
         }},
    };
    hold(true);  // no frames needed: the catalogue alone
    for (const auto& [name, close] : paths) {
        SCOPED_TRACE(name);
        auto screen = show();
        // Copied now, because the controller that knows the id is expected to be gone when the
        // server's record is searched.
        const std::string id = screen->cineController()->cinematicId();
        // Playing, so only the close lets the controller go.
        screen->playPauseButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // From here the test holds only weak pointers, so whatever survives the closing is kept by
        // the screen's own connections and not by the test.
        std::weak_ptr<OrvixCineViewController> weak = screen;
        std::weak_ptr<ZTCinematicController> controller = screen->cineController();
        screen.reset();
        // The pointer from lock() lives until the end of this statement. It keeps the screen alive
        // while the path runs and is released before the checks below, so it cannot hide an
        // expired pointer.
        close(*weak.lock());
        EXPECT_EQ(recorder->dismissed, 1);
        EXPECT_TRUE(viewer->childViewControllers().empty());
        EXPECT_TRUE(viewer->view()->subviews().empty());
        EXPECT_TRUE(weak.expired()) << "the delegate let it go";
        EXPECT_TRUE(controller.expired()) << "a playing controller goes with the screen";
        // The server hears of the destruction some time after the screen is gone, so the record is
        // polled for it.
        EXPECT_TRUE(pumpUntil([&] {
            auto ids = destroyedCines();
            return std::find(ids.begin(), ids.end(), id) != ids.end();
        }));
        // The other paths' touch points assume the 800 by 600 layout, so the size is put back
        // before the next screen opens.
        if (std::string(name) == "rotation") ui::transitionMainScreenToBounds(kBounds);
    }
}

TEST_F(CineScreenTest, AScreenLetGoWhilePlayingTakesItsCineWithIt) {
    // Never shown in a window, so nothing makes it disappear: the cine plays until the screen goes.
    hold(true);
    // Made without a recorder or a parent, so this local pointer is the only reference the test
    // has to the screen, and TearDown finds no recorder to close.
    auto screen = OrvixCineViewController::create(imaging, imaging->session()->server(), kBounds);
    // Loading the view is enough to start the cine; the wait below relies on it.
    screen->loadViewIfNeeded();
    ASSERT_TRUE(pumpUntil([&] { return screen->bufferTotalCount() == kFrames; }, kCinePatience));
    screen->playPauseButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(playback(screen), ZTCinePlaybackStateForward);
    const std::string id = screen->cineController()->cinematicId();
    std::weak_ptr<ZTCinematicController> controller = screen->cineController();
    screen.reset();
    // Checked without pumping the loop: the playing controller must go together with the screen,
    // not at some later refresh.
    EXPECT_TRUE(controller.expired());
    EXPECT_TRUE(pumpUntil([&] {
        auto ids = destroyedCines();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }));
}

TEST_F(CineScreenTest, ATapClosesTheViewersMenuAndTheCineStays) {
    hold(true);
    auto screen = show();
    ui::TouchSimulator touches(window);
    touches.tap({400, 300});
    // The tap is reported through the imaging session's delegate, while the screen's own delegate
    // must hear nothing.
    EXPECT_EQ(menu->closed, 1);
    EXPECT_EQ(recorder->dismissed, 0);
    EXPECT_EQ(screen->parentViewController(), viewer);
}

TEST_F(CineScreenTest, LeavingTheForegroundOrTheScreenPausesAndItStaysPaused) {
    // No hold here, so the frames flow at once and the armed action has started playback by the
    // time all are in.
    auto screen = show();
    ASSERT_TRUE(buffered(screen));
    ASSERT_EQ(playback(screen), ZTCinePlaybackStateForward);
    base::NotificationCenter::defaultCenter()->postNotification(ui::ApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(playback(screen), ZTCinePlaybackStatePaused);
    EXPECT_FALSE(screen->playPauseButton()->isSelected());
    // Both notifications of a return to the foreground are posted, and neither may resume the
    // cine; only the button does.
    base::NotificationCenter::defaultCenter()->postNotification(ui::ApplicationWillEnterForegroundNotification);
    base::NotificationCenter::defaultCenter()->postNotification(ui::ApplicationDidBecomeActiveNotification);
    EXPECT_EQ(playback(screen), ZTCinePlaybackStatePaused);

    screen->playPauseButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(playback(screen), ZTCinePlaybackStateForward);
    // Called directly, so the pause is seen to come from the disappearing itself while the screen
    // is still a child of its parent.
    screen->viewWillDisappear(false);
    EXPECT_EQ(playback(screen), ZTCinePlaybackStatePaused);
}

TEST_F(CineScreenTest, AMemoryWarningLeavesTheCineDrawingAndTheScreenUsable) {
    hold(true);
    auto screen = show();
    // Kept here because the screen drops its own reference on the warning and its getter then
    // answers null.
    auto view = screen->cineView();
    screen->didReceiveMemoryWarning();
    EXPECT_FALSE(screen->cineView());
    // The controller still has the same view, which is what keeps frames being drawn after the
    // warning. The gesture recognizers stay on that view, so the user's input keeps working as
    // well.
    EXPECT_EQ(screen->cineController()->cineView(), view);
    EXPECT_FALSE(view->delegate());
    EXPECT_EQ(view->gestureRecognizers().size(), 4u);

    // It still drags, plays once buffered and closes with its gestures.
    drag(300, {320, 330});
    EXPECT_EQ(screen->cineController()->currentFrameIndex(), 2);
    hold(false);
    ASSERT_TRUE(buffered(screen));
    EXPECT_EQ(playback(screen), ZTCinePlaybackStateForward);
    EXPECT_TRUE(view->cineImageLayer()->contents());
    screen->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(recorder->dismissed, 1);
}

TEST_F(CineScreenTest, NoMaximumYetMeansNoLabelNoAutomaticPlaybackAndNoDrag) {
    hold(true);
    auto screen = show();
    // The total is taken back to 0 after show() has seen the real one, which makes the state of a
    // cine whose length is not known yet.
    screen->cineController()->setMaxFrameCount(0);
    screen->maxFrameCountChanged();
    for (std::int64_t received : {0, 1, 5}) screen->framesReceived(received);
    EXPECT_EQ(screen->bufferLabel()->text(), "");
    EXPECT_EQ(playback(screen), ZTCinePlaybackStatePaused);
    // Starting at 3 rather than 0 tells a drag that is ignored from one that resets the index.
    screen->cineController()->setCurrentFrameIndex(3);
    // With 128 frames the 80 points after the pan's start would move 17 frames; without a total
    // there is no distance per frame, so nothing may move.
    drag(300, {320, 400});
    EXPECT_EQ(screen->cineController()->currentFrameIndex(), 3);
}

TEST_F(CineScreenTest, TheControlsPopoverSetsTheRateAndOpensAboveTheFpsButton) {
    hold(true);
    auto screen = show();
    screen->fpsButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    auto controls = screen->cineControls();
    ASSERT_EQ(controls->presentingViewController() != nullptr, true);
    auto popover = screen->popoverPresentationControllerForControls();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirectionDown);
    EXPECT_EQ(popover->sourceView(), screen->fpsButton());
    // A rectangle of no width at the middle of the button makes the popover's arrow point at the
    // button's centre.
    EXPECT_EQ(popover->sourceRect().origin.x, screen->fpsButton()->bounds().size.width / 2);
    EXPECT_EQ(popover->sourceRect().size.width, 0);
    EXPECT_EQ(controls->preferredContentSize().width, 215);
    EXPECT_EQ(controls->preferredContentSize().height, 138);

    auto slider = controls->fpsSlider();
    slider->setValue(25);
    slider->sendActionsForControlEvents(ui::ControlEventValueChanged);
    // The interval is computed in single precision and then widened. Comparing with the double
    // 0.04 would fail, because 1.0f / 25.0f differs from it beyond the tolerance of this check.
    EXPECT_DOUBLE_EQ(screen->cineController()->frameDeltaT(), static_cast<double>(1.0f / 25.0f));
}

}  // namespace
}  // namespace orvixtest::imaging
