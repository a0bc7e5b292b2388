#pragma once
// Runs the main run loop until what was posted to it, and what that posted in turn (a few rounds deep), has run:
// the end of a test whose objects post their last work as they go.
#include "platform/base/RunLoop.h"

namespace testsupport {

inline void settleMainLoop() {
    for (int pass = 0; pass < 4; ++pass) {
        bool drained = false;
        base::RunLoop::main().post([&] { drained = true; });
        base::RunLoop::main().runUntil([&] { return drained; }, 20.0);
    }
}

}  // namespace testsupport
