#pragma once
// Block-based view animations on the installed clock.
//
// animateWithDuration runs the animations block at once: every change of a view's frame, bounds, center, alpha,
// transform or background colour made inside it takes its final (model) value immediately and gets an animation
// on the view's layer from the value shown at that moment to the new one, over the duration after the delay, at
// the curve's pace. The completion runs on the calling thread's run loop once the delay and duration have passed
// by the installed clock (so tests move a virtual clock), with finished true; with a duration of 0, or while
// animations are disabled, it runs in a later pass of that loop. Nested blocks take their own timing.
//
// Main thread only (views).
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Layer.h"
#include "platform/ui/TimingFunction.h"

namespace ui {

class PropertyAnimation;
class View;

struct AnimationOptions {
    AnimationCurve curve = AnimationCurve::EaseInOut;
};

class ViewAnimation {
public:
    using Completion = std::function<void(bool finished)>;

    static void animateWithDuration(double duration, double delay, AnimationOptions options,
                                    const std::function<void()>& animations, Completion completion = {});
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    Completion completion = {});
    // Runs the block with animations disabled (changes take effect without animating).
    static void performWithoutAnimation(const std::function<void()>& block);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    // For views: the block being run on this thread, or nullptr.
    static ViewAnimation* current();
    // For views: after a change inside a block, animates each property whose model value changed from what the
    // layer showed before the change.
    void recordChange(Layer& layer, const LayerPresentation& shownBefore, const LayerPresentation& modelBefore);

    ViewAnimation(const ViewAnimation&) = delete;
    ViewAnimation& operator=(const ViewAnimation&) = delete;

private:
    ViewAnimation(double beginTime, double duration, TimingFunction timing)
        : _beginTime(beginTime), _duration(duration), _timing(timing) {}

    double _beginTime;
    double _duration;
    TimingFunction _timing;
    std::vector<std::pair<std::weak_ptr<Layer>, std::shared_ptr<PropertyAnimation>>> _added;
};

}  // namespace ui
