#pragma once
// Size transitions: when the main screen's bounds change, every window that covered the screen takes the new
// bounds, and the root controllers of those windows hear of it around the new layout. Each root controller gets
// viewWillTransitionToSize(size, coordinator) before anything moves (and passes it to its children and to what it
// presents); the windows then take the new size and lay out; then the coordinator runs the completions the
// controllers handed it, in the order they were handed. A change that keeps the size does nothing.
//
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

class TransitionCoordinator {
public:
    // The completion runs after the new layout; there is no animation, so `alongside` runs at once, before it.
    void animateAlongsideTransition(const std::function<void()>& alongside, std::function<void()> completion);
    // For the platform: runs the completions once.
    void complete();

private:
    std::vector<std::function<void()>> _completions;
    bool _completed = false;
};

// Sets the main screen's bounds with the transition above; answers whether the size changed.
bool transitionMainScreenToBounds(const Rect& bounds);

}  // namespace ui
