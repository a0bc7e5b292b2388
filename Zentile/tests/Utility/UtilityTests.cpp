/*
 * Checks the orientation predicates, the fixed bar heights and a sleep that keeps serving the run
 * loop, using a virtual clock so that no real second passes.
 */
#include <gtest/gtest.h>

#include "Zentile/Utility/ZTUtility.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"

using namespace zentile;

namespace {

TEST(ZTUtility, OrientationsAndBarHeights) {
    struct Case {
        std::intptr_t orientation;
        bool landscape;
    };
    // Only 3 and 4 are landscape. Portrait is the plain opposite, so 0 and 5 count as portrait
    // too.
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZTUtility::isLandscape(c.orientation), c.landscape) << c.orientation;
        EXPECT_EQ(ZTUtility::isPortrait(c.orientation), !c.landscape) << c.orientation;
    }
    EXPECT_EQ(ZTUtility::statusbarHeight(), 20.0);
    EXPECT_EQ(ZTUtility::toolbarHeight(), 44.0);
    EXPECT_EQ(ZTUtility::tabbarHeight(), 49.0);
}

TEST(ZTUtility, SleepKeepsTheRunLoopServing) {
    auto clock = base::VirtualClock::create();
    // Installed before the timer is scheduled, so that the timer runs on virtual time.
    base::Clock::install(clock);
    int fired = 0;
    bool posted = false;
    auto timer = base::Timer::scheduledTimer(0.25, true, [&](base::Timer&) { ++fired; });
    base::RunLoop::current().post([&] { posted = true; });
    const double before = ZTUtility::timestamp();
    ZTUtility::sleep(1.0);
    EXPECT_GE(ZTUtility::timestamp() - before, 1.0);
    // One second at 0.25 intervals is four firings, the last due exactly when the sleep ends.
    EXPECT_EQ(fired, 4);
    EXPECT_TRUE(posted);
    timer->invalidate();
    // The installed clock is shared, so leaving it in place would affect later tests.
    base::Clock::install(nullptr);
}

}  // namespace
