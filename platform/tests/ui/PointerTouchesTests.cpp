// The desktop's pointer as touches: what a person does with the mouse must reach the views as the fingers the
// toolkit expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/Button.h"
#include "ui/Event.h"
#include "ui/PointerTouches.h"
#include "ui/ScrollView.h"
#include "ui/Touch.h"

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

TEST_F(PointerTouchesTest, AControlDragAddsASecondFingerThatMirrorsOrFollows) {
    struct Case {
        const char* name;
        unsigned modifiers;
        Point down;
        Point secondAtDown;
        Point secondAfterMove;  // after the mouse moves by (+20, +10)
    };
    const Case cases[] = {
        {"control mirrors about the midpoint", PointerTouches::ModifierControl, {200, 150}, {100, 150}, {80, 140}},
        {"control and shift keep the offset", PointerTouches::ModifierControl | PointerTouches::ModifierShift,
         {200, 150}, {100, 150}, {120, 160}},
        {"near the left edge the second finger goes right", PointerTouches::ModifierControl, {40, 150}, {140, 150},
         {120, 140}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        area->steps.clear();
        pointer.mouseDown(window, c.down, c.modifiers);
        pointer.mouseMoved({c.down.x + 20, c.down.y + 10});
        pointer.mouseUp({c.down.x + 20, c.down.y + 10});
        ASSERT_EQ(area->steps.size(), 3u);
        EXPECT_EQ(area->steps[0].fingers, (std::vector<Point>{c.down, c.secondAtDown}));
        EXPECT_EQ(area->steps[1].fingers, (std::vector<Point>{{c.down.x + 20, c.down.y + 10}, c.secondAfterMove}));
        EXPECT_EQ(area->steps[2].phase, "ended");
        EXPECT_EQ(area->steps[2].fingers.size(), 2u) << "both fingers lift together";
        EXPECT_EQ(pointer.touchCount(), 0u);
    }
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
