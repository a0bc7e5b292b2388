// The recogniser engine on a window, driven by the touch simulator on a virtual clock: what each built-in
// recogniser makes of a touch script, and the arbitration between them (exclusivity, simultaneity, waiting for
// another's failure, disabling, cancelling the view's touches).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/PointerTouches.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchSimulator.h"

namespace {

using namespace ui;
using State = GestureRecognizerState;

const char* stateName(State s) {
    switch (s) {
        case State::Possible: return "possible";
        case State::Began: return "began";
        case State::Changed: return "changed";
        case State::Ended: return "ended";
        case State::Cancelled: return "cancelled";
        case State::Failed: return "failed";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new state is not handled.
    return "?";
}

// Every action call of every recogniser, as "label:state", changes collapsed into one entry per run.
class Journal : public base::Object {
public:
    void act(const std::shared_ptr<GestureRecognizer>& g) {
        std::string entry = labels[g.get()] + ":" + stateName(g->state());
        // Only a repeat directly after its equal is dropped. Another recogniser's entry in between
        // starts a new run, so "pan:changed" can stand on both sides of "swipe:ended". Repeated
        // began or ended entries are kept, so a doubled action shows up as a failure.
        if (!entries.empty() && entries.back() == entry && g->state() == State::Changed) return;
        entries.push_back(entry);
    }
    void watch(const std::shared_ptr<GestureRecognizer>& g, std::string label) {
        labels[g.get()] = std::move(label);
        // shared_from_this needs a journal that is already owned by a shared_ptr, which is why the
        // fixture builds it with make_shared.
        g->addTarget(std::static_pointer_cast<base::Object>(shared_from_this()), base::Selector(&Journal::act));
    }
    // Keyed by address without owning the recogniser. Watching a new one at a reused address
    // simply overwrites the old label.
    std::map<const GestureRecognizer*, std::string> labels;
    std::vector<std::string> entries;
};

// Allows the pairs it is given, in the one direction given.
class PairDelegate : public GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const std::shared_ptr<GestureRecognizer>& a, const std::shared_ptr<GestureRecognizer>& b) override {
        // The order matters: (pan, swipe) in the list does not answer for (swipe, pan). The tests
        // use this to see which way round each delegate is asked.
        for (const auto& [x, y] : pairs)
            if (x == a.get() && y == b.get()) return true;
        return false;
    }
    // The pointers are compared and not dereferenced, so the list keeps no recogniser alive.
    std::vector<std::pair<const GestureRecognizer*, const GestureRecognizer*>> pairs;
};

// Records what of the touches reaches the view itself.
class TouchView : public View {
public:
    static std::shared_ptr<TouchView> create(const Rect& frame) {
        auto v = std::shared_ptr<TouchView>(new TouchView);
        v->initWithFrame(frame);
        // Without this the view would be given one finger of a multi-finger script, as multiple
        // touch is something a view has to opt into.
        v->setMultipleTouchEnabled(true);
        return v;
    }
    void touchesBegan(const TouchSet& t, const Event&) override {
        phases.push_back("began");
        // One count per touch, while phases gets one entry per call, so two fingers landing
        // together give one "began" and two counts.
        for (const auto& touch : t) tapCounts.push_back(touch->tapCount());
    }
    void touchesMoved(const TouchSet&, const Event&) override {
        // A run of moves becomes one entry, so expectations do not depend on how many moves a drag
        // is cut into.
        if (phases.empty() || phases.back() != "moved") phases.push_back("moved");
    }
    void touchesEnded(const TouchSet&, const Event&) override { phases.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { phases.push_back("cancelled"); }
    std::vector<std::string> phases;
    std::vector<int> tapCounts;

private:
    TouchView() = default;
};

class GestureRecognizerTest : public uitest::ToolkitTest {
protected:
    // The base class sets up first, and the virtual clock is in place before the window and the
    // simulator are made, so no touch is sent on real time.
    void SetUp() override {
        ToolkitTest::SetUp();
        clock = installVirtualClock();
        window = keyWindow({0, 0, 400, 400});
        area = TouchView::create({0, 0, 400, 400});
        window->addSubview(area);
        touches = std::make_unique<TouchSimulator>(window);
        journal = std::make_shared<Journal>();
    }
    void TearDown() override {
        // The simulator was made on the window, so it goes before the base class tears the toolkit
        // down.
        touches.reset();
        ToolkitTest::TearDown();
    }
    // Puts a recogniser under the journal's watch and on a view, the full-window area unless
    // another is given. It returns the same concrete type, so a test can go on to configure it; a
    // test may also drop the result, as the view holds on to the recogniser.
    template <class R>
    std::shared_ptr<R> attach(std::shared_ptr<R> g, const std::string& label,
                              const std::shared_ptr<View>& to = nullptr) {
        journal->watch(g, label);
        (to ? to : std::static_pointer_cast<View>(area))->addGestureRecognizer(g);
        return g;
    }
    // One finger from a point by an offset in equal moves spread over the duration, then up.
    void drag(Point from, Point by, double seconds, int moves = 6) {
        auto t = touches->touchDown(from);
        // Counting from 1 to moves puts the last move exactly on the end point. Time passes before
        // each move but not before the lift, so the whole drag takes the given seconds. An offset
        // of 11 in six moves reaches 9.17 on the fifth and 11 on the sixth.
        for (int i = 1; i <= moves; ++i) {
            clock->advance(seconds / moves);
            touches->touchMove(t, {from.x + by.x * i / moves, from.y + by.y * i / moves});
        }
        touches->touchUp(t);
    }

    std::shared_ptr<base::VirtualClock> clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<TouchView> area;
    std::unique_ptr<TouchSimulator> touches;
    std::shared_ptr<Journal> journal;
};

using Entries = std::vector<std::string>;

TEST_F(GestureRecognizerTest, EachBuiltInRecogniserReadsItsScript) {
    struct Case {
        const char* name;
        Point by;
        double seconds;
        Entries expected;
    };
    // The rows at 9 and 11 points stand on either side of the distance where a tap gives way to a
    // pan. The 11-point drag is still short of it at 9.17 on its fifth move, so no "changed"
    // follows. The 100-point drag passes it on its first move of 16.7, and the five moves after
    // that collapse into one "changed".
    const std::vector<Case> cases = {
        {"still tap", {0, 0}, 0.1, {"tap:ended"}},
        {"tap moving 9 points", {9, 0}, 0.1, {"tap:ended"}},
        {"11 points: a pan, no tap", {11, 0}, 1.0, {"pan:began", "pan:ended"}},  // begins on the last move
        {"slow long drag", {100, 0}, 2.0, {"pan:began", "pan:changed", "pan:ended"}},
    };
    // Both sit on the same view and see the same touches, so each row also shows that the other
    // recogniser stayed silent.
    attach(TapGestureRecognizer::create(), "tap");
    attach(PanGestureRecognizer::create(), "pan");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal->entries.clear();
        drag({100, 100}, c.by, c.seconds);
        EXPECT_EQ(journal->entries, c.expected);
    }
}

TEST_F(GestureRecognizerTest, ASwipeNeedsDistanceAlongItsDirectionSpeedAndLittleDrift) {
    struct Case {
        const char* name;
        unsigned direction;
        Point by;
        double seconds;
        bool recognised;
    };
    // Each refused row to the right breaks one condition of the first, accepted row: 45 points
    // instead of 60, 0.7 s instead of 0.3, or a drift of 40. The drift of 25 shows that some is
    // tolerated. Directions are bits and can be combined; y grows downwards, so up is a negative
    // offset.
    const std::vector<Case> cases = {
        {"right, 60 in 0.3 s", SwipeGestureRecognizerDirectionRight, {60, 0}, 0.3, true},
        {"right, only 45 points", SwipeGestureRecognizerDirectionRight, {45, 0}, 0.3, false},
        {"right, too slow", SwipeGestureRecognizerDirectionRight, {60, 0}, 0.7, false},
        {"right, drifting 40 across", SwipeGestureRecognizerDirectionRight, {60, 40}, 0.3, false},
        {"right, drifting 25 across", SwipeGestureRecognizerDirectionRight, {60, 25}, 0.3, true},
        {"left allowed, went right", SwipeGestureRecognizerDirectionLeft, {60, 0}, 0.3, false},
        {"left or right, went left", SwipeGestureRecognizerDirectionLeft | SwipeGestureRecognizerDirectionRight,
         {-60, 0}, 0.3, true},
        {"up is towards the top", SwipeGestureRecognizerDirectionUp, {0, -60}, 0.3, true},
        {"down", SwipeGestureRecognizerDirectionDown, {0, 60}, 0.3, true},
    };
    auto swipe = attach(SwipeGestureRecognizer::create(), "swipe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal->entries.clear();
        swipe->setDirection(c.direction);
        drag({200, 200}, c.by, c.seconds);
        // A swipe that fails sends no action, so a refused row leaves the journal empty rather
        // than showing "swipe:failed".
        EXPECT_EQ(journal->entries, c.recognised ? Entries{"swipe:ended"} : Entries{});
        // The same recogniser serves every row, so one left in Ended or Failed would spoil the
        // next.
        EXPECT_EQ(swipe->state(), State::Possible) << "reset after the fingers lifted";
    }
}

TEST_F(GestureRecognizerTest, APinchScalesByTheFingersDistance) {
    auto pinch = attach(PinchGestureRecognizer::create(), "pinch");
    std::vector<double> scales;
    auto fingers = touches->touchesDown({{150, 200}, {250, 200}});
    // The fingers start 100 apart and each moves out by d, giving distances of 110, 140 and 200.
    for (double d : {5.0, 20.0, 50.0}) {
        clock->advance(0.05);
        touches->touchesMove({{fingers[0], {150 - d, 200}}, {fingers[1], {250 + d, 200}}});
        scales.push_back(pinch->scale());
    }
    touches->touchesUp(fingers);
    EXPECT_EQ(journal->entries, (Entries{"pinch:began", "pinch:changed", "pinch:ended"}))
        << "a spread of 10 points is not yet a pinch, 40 is";
    // 200 / 100: the scale is measured from the distance at touch down. Measured from 140, where
    // the pinch began, it would be about 1.43.
    EXPECT_DOUBLE_EQ(scales.back(), 2.0);
}

// Exclusive by default; a delegate of either may allow the pair, whichever way it is asked.
TEST_F(GestureRecognizerTest, RecognisersExcludeEachOtherUnlessADelegateAllowsThePairEitherWay) {
    auto pan = attach(PanGestureRecognizer::create(), "pan");
    auto swipe = attach(SwipeGestureRecognizer::create(), "swipe");
    auto delegate = std::make_shared<PairDelegate>();
    struct Case {
        const char* name;
        std::vector<std::pair<const GestureRecognizer*, const GestureRecognizer*>> pairs;
        std::shared_ptr<GestureRecognizer> delegateOn;
        Entries expected;
    };
    // Each recogniser's delegate is asked with that recogniser first. The last row therefore
    // fails: the pan's delegate knows only (swipe, pan), and the swipe has no delegate to be
    // asked.
    const std::vector<Case> cases = {
        {"no delegate: the pan began first", {}, nullptr, {"pan:began", "pan:changed", "pan:ended"}},
        {"pan's delegate allows (pan, swipe)", {{pan.get(), swipe.get()}}, pan,
         {"pan:began", "pan:changed", "swipe:ended", "pan:changed", "pan:ended"}},
        {"swipe's delegate allows (swipe, pan)", {{swipe.get(), pan.get()}}, swipe,
         {"pan:began", "pan:changed", "swipe:ended", "pan:changed", "pan:ended"}},
        {"pan's delegate allows only the reverse", {{swipe.get(), pan.get()}}, pan,
         {"pan:began", "pan:changed", "pan:ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal->entries.clear();
        delegate->pairs = c.pairs;
        // Both are cleared first, as the delegate set for an earlier row would otherwise still
        // answer in this one.
        pan->setDelegate({});
        swipe->setDelegate({});
        if (c.delegateOn) c.delegateOn->setDelegate(delegate);
        // Eight moves of 15 points: the pan begins on the first, and the swipe has its distance at
        // 60 points, on the fourth. The moves left over give the second "pan:changed" after
        // "swipe:ended" when the pair is allowed.
        drag({100, 200}, {120, 0}, 0.3, 8);
        EXPECT_EQ(journal->entries, c.expected);
    }
}

TEST_F(GestureRecognizerTest, ARecogniserWaitingForAnothersFailureHoldsThenGoesOnOrFails) {
    auto tap = attach(TapGestureRecognizer::create(), "tap");
    auto swipe = attach(SwipeGestureRecognizer::create(), "swipe");
    // Set before any touch comes down, so the tap depends on the swipe from the start of the first
    // script.
    tap->requireGestureRecognizerToFail(swipe);

    // The swipe fails when the finger lifts: only then is the tap recognised.
    auto finger = touches->touchDown({100, 100});
    EXPECT_TRUE(journal->entries.empty());
    touches->touchUp(finger);
    EXPECT_EQ(journal->entries, Entries{"tap:ended"});

    // A recogniser waited for that begins makes the waiting one fail; so does a pan beginning while the tap
    // waits (exclusive).
    journal->entries.clear();
    drag({100, 100}, {60, 0}, 0.2, 6);
    EXPECT_EQ(journal->entries, Entries{"swipe:ended"});
    // The tap's failure sent no action; what can be seen of it is that it is back in Possible,
    // ready for another touch.
    EXPECT_EQ(tap->state(), State::Possible);
}

TEST_F(GestureRecognizerTest, DisablingAGestureInProgressCancelsItAtOnceAndItTakesOnlyNewTouches) {
    auto pan = attach(PanGestureRecognizer::create(), "pan");
    auto finger = touches->touchDown({100, 100});
    // A single move of 30 points is enough to begin the pan, so it is disabled while in Began,
    // before any "changed".
    touches->touchMove(finger, {130, 100});
    ASSERT_EQ(pan->state(), State::Began);
    pan->setEnabled(false);
    EXPECT_EQ(journal->entries, (Entries{"pan:began", "pan:cancelled"}));
    // The cancelled action has already been sent by the time setEnabled returns, and the
    // recogniser has been reset and has let go of its touch.
    EXPECT_EQ(pan->state(), State::Possible);
    EXPECT_EQ(pan->numberOfTouches(), 0u);
    pan->setEnabled(true);
    // Another 30 points would begin a pan if the finger still counted. Enabling again does not
    // hand back a touch that is already down.
    touches->touchMove(finger, {160, 100});
    touches->touchUp(finger);
    EXPECT_EQ(journal->entries, (Entries{"pan:began", "pan:cancelled"})) << "the old touch is no longer its own";

    // Disabled while possible: it fails, no action. Enabled again: the next drag is its own.
    journal->entries.clear();
    finger = touches->touchDown({100, 100});
    pan->setEnabled(false);
    touches->touchMove(finger, {150, 100});
    touches->touchUp(finger);
    pan->setEnabled(true);
    // Moves of 6.67 points: the pan begins on the second, at 13.3, which leaves four for
    // "changed".
    drag({100, 100}, {40, 0}, 0.5);
    EXPECT_EQ(journal->entries, (Entries{"pan:began", "pan:changed", "pan:ended"}));
}

TEST_F(GestureRecognizerTest, ARecogniserThatBeginsCancelsTheViewsTouchesUnlessToldNotTo) {
    for (bool cancels : {true, false}) {
        SCOPED_TRACE(cancels);
        auto child = TouchView::create({50, 50, 100, 100});
        area->addSubview(child);
        // On the parent: it sees the child's touches too.
        auto pan = attach(PanGestureRecognizer::create(), "pan");
        pan->setCancelsTouchesInView(cancels);
        journal->entries.clear();
        // Moves of 5 points: the first is too short for a pan, so the child sees "moved" before
        // the pan begins. From there the child either gets "cancelled" and no "ended", or follows
        // the finger to the end.
        drag({60, 60}, {30, 0}, 0.3);
        EXPECT_EQ(journal->entries, (Entries{"pan:began", "pan:changed", "pan:ended"}));
        EXPECT_EQ(child->phases, cancels ? (std::vector<std::string>{"began", "moved", "cancelled"})
                                         : (std::vector<std::string>{"began", "moved", "ended"}));
        // A tap does not begin, so it takes nothing from the view.
        child->phases.clear();
        touches->tap({60, 60});
        EXPECT_EQ(child->phases, (std::vector<std::string>{"began", "ended"}));
        // Each round attaches its own pan under the same label; one left behind would write into
        // the next round's journal.
        area->removeGestureRecognizer(pan);
        child->removeFromSuperview();
    }
}

TEST_F(GestureRecognizerTest, TheLocationIsTheCentroidAndStaysWhereTheFingersLifted) {
    auto pan = attach(PanGestureRecognizer::create(), "pan");
    pan->setMaximumNumberOfTouches(2);
    auto fingers = touches->touchesDown({{100, 100}, {200, 300}});
    EXPECT_EQ(pan->numberOfTouches(), 2u);
    // The mean of the two fingers: (100 + 200) / 2 = 150 and (100 + 300) / 2 = 200.
    EXPECT_EQ(pan->locationInView(area.get()), (Point{150, 200}));
    EXPECT_EQ(pan->locationOfTouch(1, area.get()), (Point{200, 300}));
    touches->touchesMove({{fingers[0], {120, 100}}, {fingers[1], {220, 300}}});
    // Both fingers moved 20 to the right, so the centroid went from (150, 200) to (170, 200). The
    // full 20 counts, including the part travelled before the pan began.
    EXPECT_EQ(pan->translationInView(area.get()), (Point{20, 0}));
    // One finger lifts: the translation does not jump to the other's position.
    touches->touchUp(fingers[0]);
    // The centroid of the fingers left jumps from (170, 200) to (220, 300); the translation has to
    // leave out that jump of (50, 100).
    EXPECT_EQ(pan->translationInView(area.get()), (Point{20, 0}));
    touches->touchUp(fingers[1]);
    // With no finger left there is nothing to average, so the location stays where the last one
    // lifted.
    EXPECT_EQ(pan->locationInView(area.get()), (Point{220, 300}));
}

// A finger that comes down soon after the last lift and near it is its next tap, as a double click is.
TEST_F(GestureRecognizerTest, FingerTapCountsFollowTimeAndPlace) {
    PointerTouches pointer;
    struct Step {
        // The script advances the clock by this much before each touch down. Down and up then
        // happen at the same instant, so it is exactly the pause since the previous lift.
        double after;  // seconds since the last lift
        Point at;
        int count;
    };
    // Time and place are both compared with the previous tap. The fourth step is on the same spot
    // but 0.5 s late; the fifth is quick but 30 points away. The last is 15 points from the fifth
    // and so counts as 2, though it is far from the earlier ones.
    const std::vector<Step> steps = {
        {1.0, {100, 100}, 1},
        {0.2, {105, 110}, 2},   // soon and near: the second tap
        {0.3, {110, 100}, 3},
        {0.5, {110, 100}, 1},   // too late
        {0.1, {140, 100}, 1},   // too far
        {0.1, {140, 115}, 2},
    };
    int finger = 0;
    for (const auto& s : steps) {
        clock->advance(s.after);
        // Every touch down gets a new finger number, so the count cannot come from recognising the
        // same finger again.
        pointer.fingerDown(window, ++finger, s.at);
        pointer.fingerUp(finger, s.at);
    }
    std::vector<int> expected;
    for (const auto& s : steps) expected.push_back(s.count);
    // The view noted each touch's count as it came down, so this compares the counts the view was
    // given, in script order.
    EXPECT_EQ(area->tapCounts, expected);
}

}  // namespace
