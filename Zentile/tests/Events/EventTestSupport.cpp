/*
 * Drives the main run loop for tests: until a predicate holds, or for at most ten passes.
 */
#include "EventTestSupport.h"

#include "platform/base/RunLoop.h"

using namespace zentile;

bool pumpUntil(const std::function<bool()>& predicate) { return base::RunLoop::main().runUntil(predicate, 10.0); }

void drainMainLoop() {
    for (int i = 0; i < 10 && base::RunLoop::main().pendingTaskCount() > 0; ++i) base::RunLoop::main().runOnce();
}
