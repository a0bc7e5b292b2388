/*
 * Runs a block of view changes and turns each changed layer value into a timed animation. While
 * the block runs, a thread-local pointer exposes its record through current(), and recordChange
 * adds one animation per changed value to the layer. A timer later removes those animations and
 * calls the completion. Nested blocks restore the outer record when they end, even by exception.
 */
#include "platform/ui/ViewAnimation.h"

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/PropertyAnimation.h"

namespace ui {

namespace {
// A raw pointer: animateWithDuration holds the owning shared_ptr while the block runs and puts the
// outer value back before returning.
thread_local ViewAnimation* t_current = nullptr;
thread_local bool t_disabled = false;
}  // namespace

ViewAnimation* ViewAnimation::current() { return t_disabled ? nullptr : t_current; }

bool ViewAnimation::areAnimationsEnabled() { return !t_disabled; }

void ViewAnimation::setAnimationsEnabled(bool enabled) { t_disabled = !enabled; }

void ViewAnimation::performWithoutAnimation(const std::function<void()>& block) {
    bool was = t_disabled;
    t_disabled = true;
    try {
        block();
    } catch (...) {
        t_disabled = was;
        throw;
    }
    t_disabled = was;
}

void ViewAnimation::animateWithDuration(double duration, const std::function<void()>& animations,
                                        Completion completion) {
    animateWithDuration(duration, 0, {}, animations, std::move(completion));
}

void ViewAnimation::animateWithDuration(double duration, double delay, AnimationOptions options,
                                        const std::function<void()>& animations, Completion completion) {
    // The negated test also turns NaN into 0, which a plain duration <= 0 would let through.
    if (!(duration > 0)) duration = 0;
    if (!(delay > 0)) delay = 0;
    auto animation = std::shared_ptr<ViewAnimation>(
        new ViewAnimation(base::monotonicNow() + delay, duration, TimingFunction::forCurve(options.curve)));
    ViewAnimation* outer = t_current;
    // A zero-duration block hides the outer record too, so its changes don't join the outer
    // animation.
    t_current = duration > 0 ? animation.get() : nullptr;
    try {
        if (animations) animations();
    } catch (...) {
        t_current = outer;
        throw;
    }
    t_current = outer;

    // Read after the block has run, so a setAnimationsEnabled call inside it counts here.
    bool animated = duration > 0 && !t_disabled;
    if (!animated) {
        if (completion) base::RunLoop::current().post([completion] { completion(true); });
        return;
    }
    // The timer keeps the block's record and the completion until the end, then drops the animations it added
    // (unless a later block replaced them).
    base::Timer::scheduledTimer(delay + duration, false, [animation, completion](base::Timer&) {
        // Layers are held weakly, so one destroyed before the end is skipped.
        for (auto& [weakLayer, added] : animation->_added)
            if (auto layer = weakLayer.lock()) layer->removeAnimation(added.get());
        if (completion) completion(true);
    });
}

// Changes are detected against the layer's previous values, but animations start from the shown
// ones. If opacity is fading from 1 to 0, shows 0.4 and is set back to 1, the new animation runs
// from 0.4 to 1 without a jump.
void ViewAnimation::recordChange(Layer& layer, const LayerPresentation& shown, const LayerPresentation& before) {
    auto add = [&](const char* key, AnimatedValue from, AnimatedValue to) {
        auto a = PropertyAnimation::create(key, from, to, _beginTime, _duration, _timing);
        layer.addAnimation(a);
        layer.addAnimationKey(key);
        _added.emplace_back(std::static_pointer_cast<Layer>(layer.shared_from_this()), a);
    };
    if (layer.bounds() != before.bounds) add("bounds", shown.bounds, layer.bounds());
    if (layer.position() != before.position) add("position", shown.position, layer.position());
    if (layer.opacity() != before.opacity) add("opacity", shown.opacity, layer.opacity());
    if (layer.affineTransform() != before.transform) add("transform", shown.transform, layer.affineTransform());
    if (layer.backgroundColor() != before.backgroundColor)
        add("backgroundColor", shown.backgroundColor, layer.backgroundColor());
}

}  // namespace ui
