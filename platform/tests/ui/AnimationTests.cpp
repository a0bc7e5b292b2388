/*
 * Checks timing curves, view animations and delayed calls. Most tests install a virtual clock and
 * move it by hand, so a check can be made at an exact point of an animation or just before a call
 * is due. The animation tests compare two sides of a view: its own value, which changes at once,
 * and its layer's presentation, which follows the clock. The zero-duration test instead spins the
 * main run loop until the completion arrives.
 */
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "platform/base/DelayedPerform.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/PropertyAnimation.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/ViewAnimation.h"

namespace {

using namespace ui;
using uitest::ARGB;

// Adds nothing to the shared fixture; the name groups these tests.
class AnimationTest : public uitest::ToolkitTest {};

TEST_F(AnimationTest, CurvesStartAndEndWhereTheyShouldAndEaseInLagsLinear) {
    for (auto curve : {AnimationCurve::EaseIn, AnimationCurve::EaseOut, AnimationCurve::EaseInOut, AnimationCurve::Linear}) {
        auto f = TimingFunction::forCurve(curve);
        EXPECT_EQ(f.progress(0), 0);
        EXPECT_EQ(f.progress(1), 1);
        // Input outside 0 to 1 is clamped, so a late clock tick cannot overshoot the final value.
        EXPECT_EQ(f.progress(-1), 0);
        EXPECT_EQ(f.progress(2), 1);
        double last = 0;
        for (double t = 0.05; t < 1; t += 0.05) {
            // Equal neighbours pass; only a step backwards fails.
            EXPECT_GE(f.progress(t), last) << "monotonic";
            last = f.progress(t);
        }
    }
    EXPECT_NEAR(TimingFunction::forCurve(AnimationCurve::Linear).progress(0.5), 0.5, 1e-6);
    EXPECT_LT(TimingFunction::forCurve(AnimationCurve::EaseIn).progress(0.5), 0.35);
    EXPECT_GT(TimingFunction::forCurve(AnimationCurve::EaseOut).progress(0.5), 0.65);
}

TEST_F(AnimationTest, AnAnimatedChangeTakesItsFinalValueAtOnceAndIsDrawnInBetweenOnTheClock) {
    auto clock = installVirtualClock();
    auto root = View::create({0, 0, 100, 20});
    root->setBackgroundColor(Color::whiteColor());
    auto box = View::create({0, 0, 20, 20});
    box->setBackgroundColor(Color::redColor());
    root->addSubview(box);

    int completions = 0;
    bool finished = false;
    ViewAnimation::animateWithDuration(0.2, 0, {AnimationCurve::Linear}, [&] { box->setFrame({80, 0, 20, 20}); },
                                       [&](bool f) {
                                           ++completions;
                                           finished = f;
                                       });
    EXPECT_EQ(box->frame(), (Rect{80, 0, 20, 20})) << "the model value is final at once";
    EXPECT_EQ(box->layer()->runningAnimations().size(), 1u);
    advance(clock, 0.1);
    EXPECT_EQ(completions, 0);
    // Position is the centre of the box: a 20 wide box at x 0 has centre 10, at x 80 it has centre
    // 90. Half of 0.2 has passed on a linear curve, so 10 + 80 / 2 = 50.
    EXPECT_NEAR(box->layer()->presentation().position.x, 50, 1e-6) << "halfway from 10 to 90";
    // Drawn where the presentation is: red around x 50, white at both ends.
    auto picture = root->snapshotImage(1);
    // Centred on 50, the box covers 40 to 60, which leaves x 5 and x 95 on the white root.
    EXPECT_TRUE(uitest::closeTo(uitest::unpack(picture->pixelAt(50, 10)), {255, 255, 0, 0}));
    EXPECT_TRUE(uitest::closeTo(uitest::unpack(picture->pixelAt(5, 10)), {255, 255, 255, 255}));
    EXPECT_TRUE(uitest::closeTo(uitest::unpack(picture->pixelAt(95, 10)), {255, 255, 255, 255}));
    // 0.1 + 0.11 = 0.21, just past the duration of 0.2.
    advance(clock, 0.11);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(box->layer()->runningAnimations().empty());
    // With the animation gone the layer is drawn at its model frame, 80 to 100, so x 95 is now
    // red.
    EXPECT_TRUE(uitest::closeTo(uitest::unpack(root->snapshotImage(1)->pixelAt(95, 10)), {255, 255, 0, 0}));
}

TEST_F(AnimationTest, ZeroDurationsAndDisabledAnimationsCompleteInALaterPassWithoutAnimating) {
    auto view = View::create({0, 0, 10, 10});
    for (bool disabled : {false, true}) {
        int completions = 0;
        // Flips between two values, so both passes make a real change: an opaque view goes to 0.2,
        // then back to 1.0.
        auto change = [&] { view->setAlpha(view->alpha() > 0.5 ? 0.2 : 1.0); };
        if (disabled)
            ViewAnimation::performWithoutAnimation([&] { ViewAnimation::animateWithDuration(0.3, change, [&](bool) { ++completions; }); });
        else
            ViewAnimation::animateWithDuration(0, change, [&](bool) { ++completions; });
        EXPECT_TRUE(view->layer()->runningAnimations().empty());
        EXPECT_EQ(completions, 0) << "never inside the call";
        // The completion arrives from the run loop. Waiting here also keeps completions, which the
        // callback captures by reference, in scope until it has run.
        EXPECT_TRUE(base::RunLoop::main().runUntil([&] { return completions == 1; }, 10));
    }
    // performWithoutAnimation switches animations off only for the block it runs.
    EXPECT_TRUE(ViewAnimation::areAnimationsEnabled());
}

TEST_F(AnimationTest, ANewAnimationOfAPropertyStartsFromWhatIsShown) {
    auto clock = installVirtualClock();
    auto view = View::create({0, 0, 10, 10});
    ViewAnimation::animateWithDuration(1.0, 0, {AnimationCurve::Linear}, [&] { view->setAlpha(0); });
    advance(clock, 0.5);
    ViewAnimation::animateWithDuration(1.0, 0, {AnimationCurve::Linear}, [&] { view->setAlpha(1); });
    auto running = view->layer()->runningAnimations();
    ASSERT_EQ(running.size(), 1u) << "the new animation replaces the old one";
    // The start is the 0.5 on screen, not the model value 0 that the first change had already
    // stored; starting from 0 would make the view jump.
    EXPECT_NEAR(std::get<double>(running[0]->fromValue()), 0.5, 1e-6);
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.5, 1e-6);
}

// Target of the delayed calls. Two separate counts show whether cancelling one selector leaves the
// other alone.
class Counter : public base::Object {
public:
    static std::shared_ptr<Counter> create() { return std::shared_ptr<Counter>(new Counter); }
    void tick() { ++ticks; }
    void other() { ++others; }
    int ticks = 0, others = 0;
};

TEST_F(AnimationTest, DelayedCallsRunOnTheClockKeepTheirTargetAndCanBeCancelled) {
    auto clock = installVirtualClock();
    auto counter = Counter::create();
    std::weak_ptr<Counter> weak = counter;
    base::DelayedPerform::performAfterDelay(counter, base::Selector(&Counter::tick), 10);
    base::DelayedPerform::performAfterDelay(counter, base::Selector(&Counter::other), 10);
    Counter* raw = counter.get();
    counter.reset();
    ASSERT_FALSE(weak.expired()) << "a pending call keeps its target";
    EXPECT_EQ(base::DelayedPerform::pendingCount(raw), 2u);
    // Only the call to other goes; the pending tick still owns the object, so raw stays valid
    // although counter was reset.
    base::DelayedPerform::cancelPreviousPerformRequests(raw, base::Selector(&Counter::other));
    advance(clock, 9.9);
    EXPECT_EQ(raw->ticks, 0);
    // Taken before the call fires, because the pending call is the last owner and lets go of the
    // target once it has run.
    auto keep = weak.lock();
    // 9.9 + 0.2 = 10.1, just past the delay of 10.
    advance(clock, 0.2);
    EXPECT_EQ(keep->ticks, 1);
    EXPECT_EQ(keep->others, 0);
    EXPECT_EQ(base::DelayedPerform::pendingCount(raw), 0u);

    base::DelayedPerform::performAfterDelay(keep, base::Selector(&Counter::tick), 1);
    // Without a selector, every pending call of this target is cancelled.
    base::DelayedPerform::cancelPreviousPerformRequests(raw);
    advance(clock, 2);
    EXPECT_EQ(keep->ticks, 1);
}

}  // namespace
