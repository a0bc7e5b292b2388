// The desktop's pointer as touches: what a person does with the mouse must reach the views as the fingers the
// toolkit expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/PointerTouches.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"

namespace {

using namespace ui;

// Records, for each touch event it receives, the locations of the touches that belong to it, in the order they
// came down, and how the event ended for them.
class FingerView : public View {
public:
    static std::shared_ptr<FingerView> create(const Rect& frame) {
        auto v = std::shared_ptr<FingerView>(new FingerView);
        v->initWithFrame(frame);
        v->setMultipleTouchEnabled(true);
        return v;
    }
    struct Step {
        std::string phase;
        std::vector<Point> fingers;  // every touch of the view that is down, oldest first
        int taps = 0;                // the oldest one's tap count
    };
    void touchesBegan(const TouchSet& t, const Event& e) override { record("began", t, e); }
    void touchesMoved(const TouchSet& t, const Event& e) override { record("moved", t, e); }
    void touchesEnded(const TouchSet& t, const Event& e) override { record("ended", t, e); }
    void touchesCancelled(const TouchSet& t, const Event& e) override { record("cancelled", t, e); }
    std::vector<Step> steps;

private:
    FingerView() = default;
    void record(const char* phase, const TouchSet&, const Event& event) {
        Step step{phase, {}};
        for (const auto& touch : event.touchesForView(this)) step.fingers.push_back(touch->locationInView(this));
        if (auto touches = event.touchesForView(this); !touches.empty()) step.taps = touches.front()->tapCount();
        steps.push_back(std::move(step));
    }
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

class Actions : public base::Object {
public:
    void tapped() { ++taps; }
    void repeated() { ++repeats; }
    int taps = 0;
    int repeats = 0;
};

class PointerTouchesTest : public uitest::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        window = keyWindow({0, 0, 400, 300});
        area = FingerView::create({0, 0, 400, 300});
        window->addSubview(area);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<FingerView> area;
    PointerTouches pointer;
};

TEST_F(PointerTouchesTest, TheLeftButtonIsOneFingerAndADoubleClickARepeatedTap) {
    auto button = Button::create(ButtonType::System, {20, 20, 100, 40});
    auto actions = std::make_shared<Actions>();
    button->addTarget(actions, base::Selector(&Actions::tapped), ControlEventTouchUpInside);
    button->addTarget(actions, base::Selector(&Actions::repeated), ControlEventTouchDownRepeat);
    window->addSubview(button);

    pointer.mouseDown(window, {50, 30}, PointerTouches::ModifierNone);
    EXPECT_TRUE(button->isHighlighted());
    pointer.mouseUp({50, 30});
    EXPECT_EQ(actions->taps, 1);
    EXPECT_EQ(pointer.touchCount(), 0u);

    // Pressed on the button, released far away: no tap.
    pointer.mouseDown(window, {50, 30}, PointerTouches::ModifierNone);
    pointer.mouseMoved({390, 290});
    pointer.mouseUp({390, 290});
    EXPECT_EQ(actions->taps, 1);

    pointer.mouseDown(window, {50, 30}, PointerTouches::ModifierNone, 2);
    pointer.mouseUp({50, 30});
    EXPECT_EQ(actions->repeats, 1) << "the second press of a double click is a repeated touch down";
    EXPECT_EQ(actions->taps, 2);

    // A plain drag on the area: one finger from down to up; the release point is where it ends.
    pointer.mouseDown(window, {200, 100}, PointerTouches::ModifierNone);
    pointer.mouseMoved({210, 110});
    pointer.mouseUp({220, 120});
    ASSERT_EQ(area->steps.size(), 4u);
    EXPECT_EQ(area->steps.front().phase, "began");
    EXPECT_EQ(area->steps.back().phase, "ended");
    EXPECT_EQ(area->steps.back().fingers, (std::vector<Point>{{220, 120}}));
}

TEST_F(PointerTouchesTest, AControlDragPutsTwoFingersAboutThePointerThatMirrorOrFollow) {
    struct Case {
        const char* name;
        unsigned modifiers;
        Point down;
        std::vector<Point> atDown;
        std::vector<Point> afterMove;  // after the mouse moves by (+20, +10)
    };
    const Case cases[] = {
        {"control: the right finger follows, the left mirrors it about the press", PointerTouches::ModifierControl,
         {200, 150}, {{250, 150}, {150, 150}}, {{270, 160}, {130, 140}}},
        {"control and shift: both follow", PointerTouches::ModifierControl | PointerTouches::ModifierShift,
         {200, 150}, {{250, 150}, {150, 150}}, {{270, 160}, {170, 160}}},
        {"near the view's left edge they close up to stay in it", PointerTouches::ModifierControl, {40, 150},
         {{79.5, 150}, {0.5, 150}}, {{99.5, 160}, {-19.5, 140}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        area->steps.clear();
        pointer.mouseDown(window, c.down, c.modifiers);
        pointer.mouseMoved({c.down.x + 20, c.down.y + 10});
        pointer.mouseUp({c.down.x + 20, c.down.y + 10});
        ASSERT_EQ(area->steps.size(), 3u);
        EXPECT_EQ(area->steps[0].fingers, c.atDown);
        EXPECT_EQ(area->steps[1].fingers, c.afterMove);
        EXPECT_EQ(area->steps[2].phase, "ended");
        EXPECT_EQ(area->steps[2].fingers, c.afterMove) << "both fingers lift together, where they were";
        EXPECT_EQ(pointer.touchCount(), 0u);
    }
}

// Side by side panes, as a split layout's cells: every two-finger gesture started at the left edge of the right
// pane gives both fingers to that pane, and none to its neighbour.
TEST_F(PointerTouchesTest, InASplitScreenBothFingersLandInThePaneUnderThePointer) {
    auto left = FingerView::create({0, 0, 200, 300});
    auto right = FingerView::create({200, 0, 200, 300});
    area->addSubview(left);
    area->addSubview(right);
    using M = PointerTouches::Modifiers;
    struct Gesture {
        const char* name;
        Point at;  // the press, in the window
        std::function<void(Point)> make;
    };
    const Gesture gestures[] = {
        {"control drag", {210, 150},
         [&](Point p) {
             pointer.mouseDown(window, p, M::ModifierControl);
             pointer.mouseMoved({p.x + 20, p.y});
             pointer.mouseUp({p.x + 20, p.y});
         }},
        {"control shift drag", {201, 150},
         [&](Point p) {
             pointer.mouseDown(window, p, M::ModifierControl | M::ModifierShift);
             pointer.mouseMoved({p.x + 30, p.y});
             pointer.mouseUp({p.x + 30, p.y});
         }},
        {"control wheel up", {205, 150}, [&](Point p) { pointer.wheel(window, p, 1, M::ModifierControl); }},
        {"control wheel down", {205, 150}, [&](Point p) { pointer.wheel(window, p, -1, M::ModifierControl); }},
    };
    for (const auto& g : gestures) {
        SCOPED_TRACE(g.name);
        left->steps.clear();
        right->steps.clear();
        g.make(g.at);
        EXPECT_TRUE(left->steps.empty()) << "a finger landed in the neighbouring pane";
        ASSERT_FALSE(right->steps.empty());
        const auto& first = right->steps.front().fingers;
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(Point((first[0].x + first[1].x) / 2, (first[0].y + first[1].y) / 2), (Point{g.at.x - 200, g.at.y}))
            << "the fingers are symmetric about the pointer";
        EXPECT_EQ(right->steps.back().phase, "ended");
    }
    // A wheel pinch at the very edge still closes by a whole step, past the viewer's 10-point decision.
    right->steps.clear();
    pointer.wheel(window, {205, 150}, -1, M::ModifierControl);
    ASSERT_GE(right->steps.size(), 2u);
    const auto& first = right->steps.front().fingers;
    const auto& last = right->steps.back().fingers;
    EXPECT_NEAR(distance(first[0], first[1]) - distance(last[0], last[1]), PointerTouches::kWheelSpreadStep, 1e-9);
}

TEST_F(PointerTouchesTest, ControlAndTheWheelPinchAboutThePointer) {
    for (double steps : {1.0, -2.0}) {
        SCOPED_TRACE(steps);
        area->steps.clear();
        pointer.wheel(window, {200, 150}, steps, PointerTouches::ModifierControl);
        ASSERT_GE(area->steps.size(), 3u);
        const auto& first = area->steps.front().fingers;
        const auto& last = area->steps.back().fingers;
        ASSERT_EQ(first.size(), 2u);
        ASSERT_EQ(last.size(), 2u);
        // Closing starts wider, so that the fingers end no closer than the spread.
        EXPECT_NEAR(std::min(distance(first[0], first[1]), distance(last[0], last[1])),
                    PointerTouches::kWheelFingerSpread, 1e-9);
        EXPECT_NEAR(distance(last[0], last[1]) - distance(first[0], first[1]),
                    PointerTouches::kWheelSpreadStep * steps, 1e-9)
            << "each step spreads the fingers past the viewer's 10-point decision";
        EXPECT_EQ(Point((last[0].x + last[1].x) / 2, (last[0].y + last[1].y) / 2), (Point{200, 150}))
            << "the pinch keeps its centre under the pointer";
        EXPECT_EQ(area->steps.back().phase, "ended");
    }
    area->steps.clear();
    pointer.wheel(window, {200, 150}, 0, PointerTouches::ModifierControl);
    EXPECT_TRUE(area->steps.empty()) << "a wheel event without a vertical step is no pinch";
}

// A precise wheel's fractions add up: eight eighths of a step with Control are one pinch, made at the eighth; a
// turn the other way starts counting afresh.
TEST_F(PointerTouchesTest, FractionsOfAControlWheelStepAddUpToWholePinches) {
    auto pinches = [&] {
        return std::count_if(area->steps.begin(), area->steps.end(), [](const auto& s) { return s.phase == "began"; });
    };
    for (int i = 0; i < 7; ++i) pointer.wheel(window, {200, 150}, 0.125, PointerTouches::ModifierControl);
    EXPECT_EQ(pinches(), 0);
    pointer.wheel(window, {200, 150}, 0.125, PointerTouches::ModifierControl);
    ASSERT_EQ(pinches(), 1);
    const auto& last = area->steps.back().fingers;
    EXPECT_NEAR(distance(last[0], last[1]), PointerTouches::kWheelFingerSpread + PointerTouches::kWheelSpreadStep, 1e-9)
        << "a whole step's spread";
    pointer.wheel(window, {200, 150}, 0.75, PointerTouches::ModifierControl);
    pointer.wheel(window, {200, 150}, -0.75, PointerTouches::ModifierControl);
    pointer.wheel(window, {200, 150}, 0.75, PointerTouches::ModifierControl);
    EXPECT_EQ(pinches(), 1) << "three quarters one way and then the other are no step";
    pointer.wheel(window, {200, 150}, 1.5, PointerTouches::ModifierControl);
    EXPECT_EQ(pinches(), 2);
    pointer.wheel(window, {200, 150}, 0.75, PointerTouches::ModifierControl);
    EXPECT_EQ(pinches(), 3) << "the half step left over counts";
}

// A finger after a tap is the tap's next; a finger after a drag or a long press is a first tap again.
TEST_F(PointerTouchesTest, OnlyALiftThatEndedATapCountsTowardTheNextTap) {
    auto clock = installVirtualClock();
    struct Case {
        const char* name;
        double moved;  // points between the first finger's down and lift
        double held;   // seconds it stayed down
        int taps;      // the next finger's tap count
    };
    for (const Case& c : {Case{"a tap", 5, 0.1, 2}, Case{"a drag", 100, 0.1, 1}, Case{"a long press", 0, 1.0, 1}}) {
        SCOPED_TRACE(c.name);
        advance(clock, 5);  // apart from the case before
        pointer.fingerDown(window, 1, {100, 100});
        pointer.fingerMoved(1, {100 + c.moved, 100});
        advance(clock, c.held);
        pointer.fingerUp(1, {100 + c.moved, 100});
        area->steps.clear();
        advance(clock, 0.1);
        pointer.fingerDown(window, 2, {100 + c.moved, 100});
        pointer.fingerUp(2, {100 + c.moved, 100});
        ASSERT_FALSE(area->steps.empty());
        EXPECT_EQ(area->steps.front().taps, c.taps);
    }
}

// A wheel never touches: over a button in a list it scrolls the list, over a button elsewhere it does nothing.
TEST_F(PointerTouchesTest, TheWheelScrollsTheScrollViewUnderThePointerAndTapsNothing) {
    auto scroller = ScrollView::create({0, 0, 400, 200});
    scroller->setContentSize({400, 1000});
    window->addSubview(scroller);
    auto actions = std::make_shared<Actions>();
    auto inList = Button::create(ButtonType::System, {0, 0, 400, 1000});
    inList->addTarget(actions, base::Selector(&Actions::tapped), ControlEventTouchUpInside);
    scroller->addSubview(inList);
    auto outside = Button::create(ButtonType::System, {0, 200, 400, 100});
    outside->addTarget(actions, base::Selector(&Actions::tapped), ControlEventTouchUpInside);
    window->addSubview(outside);
    struct Case {
        Point at;
        double steps;
        double offset;  // the list's offset after it
    };
    for (const Case& c : {Case{{200, 100}, -1, ScrollView::kWheelStep},      // towards the user: further down
                          Case{{200, 100}, -2.5, 3.5 * ScrollView::kWheelStep},
                          Case{{200, 100}, 10, 0},                          // up, and no further than the top
                          Case{{200, 100}, -100, 800},                      // down, and no further than the end
                          Case{{200, 250}, -1, 800}}) {                     // not over the list
        SCOPED_TRACE(c.at.y);
        pointer.wheel(window, c.at, c.steps);
        EXPECT_EQ(scroller->contentOffset().y, c.offset);
        EXPECT_EQ(actions->taps, 0) << "the wheel tapped a button";
        EXPECT_EQ(pointer.touchCount(), 0u);
    }
    EXPECT_TRUE(area->steps.empty());
}

TEST_F(PointerTouchesTest, AGestureKeepsItsWindowAndCancellingLiftsEveryFinger) {
    auto other = Window::create({0, 0, 400, 300});
    other->setHidden(false);
    auto otherArea = FingerView::create({0, 0, 400, 300});
    other->addSubview(otherArea);

    pointer.fingerDown(window, 1, {100, 100});
    pointer.fingerDown(other, 2, {50, 50});  // another window's finger while this gesture goes on
    pointer.mouseDown(other, {60, 60}, PointerTouches::ModifierNone);
    pointer.wheel(window, {200, 150}, 1);  // no pinch in the middle of a gesture
    pointer.fingerDown(window, 3, {300, 100});
    pointer.fingerMoved(3, {310, 110});
    EXPECT_TRUE(otherArea->steps.empty());
    EXPECT_EQ(pointer.touchCount(), 2u);
    ASSERT_FALSE(area->steps.empty());
    EXPECT_EQ(area->steps.back().fingers, (std::vector<Point>{{100, 100}, {310, 110}}));

    pointer.cancel();
    EXPECT_EQ(area->steps.back().phase, "cancelled");
    EXPECT_EQ(pointer.touchCount(), 0u);

    // With every finger up, the other window may start one.
    pointer.fingerDown(other, 2, {50, 50});
    pointer.fingerUp(2, {55, 50});
    ASSERT_EQ(otherArea->steps.size(), 3u);
    EXPECT_EQ(otherArea->steps.back().fingers, (std::vector<Point>{{55, 50}}));
}

TEST_F(PointerTouchesTest, PointsAreTakenInTheScreenAndGivenInTheWindow) {
    auto offset = Window::create({100, 50, 200, 200});
    offset->makeKeyAndVisible();
    auto inner = FingerView::create({0, 0, 200, 200});
    offset->addSubview(inner);
    pointer.mouseDown(offset, {150, 100}, PointerTouches::ModifierNone);
    pointer.mouseUp({150, 100});
    ASSERT_FALSE(inner->steps.empty());
    EXPECT_EQ(inner->steps.front().fingers, (std::vector<Point>{{50, 50}}));
}

}  // namespace
