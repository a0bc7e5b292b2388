#pragma once
// Calls of an action on a target after a delay, as the platform's perform-after-delay: the call runs on the run
// loop of the thread that asked for it once the delay has passed by the installed clock (a delay of 0 runs in a
// later pass), the target is kept alive until then, and pending calls can be cancelled by target and action.
//
// Safe on any thread; cancel from the thread that scheduled, or the call may already be under way.
#include <cstddef>
#include <memory>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"

namespace base {

class DelayedPerform {
public:
    static void performAfterDelay(std::shared_ptr<Object> target, Selector action, double delay, Value argument = {});
    // Cancels the target's pending calls of the action, or all of its pending calls for a null action.
    static void cancelPreviousPerformRequests(const Object* target, const Selector& action = {});
    static std::size_t pendingCount(const Object* target);

    DelayedPerform() = delete;
};

}  // namespace base
