/*
 * Checks how often a display link calls its target, and who keeps link and target alive. A fake
 * clock replaces real time, so running the main run loop for a second gives an exact number of
 * calls. The target counts its calls, stores the link's last timestamp and can invalidate the link
 * from inside a call. Each test installs its clock before it makes a link, and a link stays
 * scheduled until it is invalidated. Stepping by hand is a static switch on the link class, so
 * whoever turns it on must turn it off again.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/DisplayLink.h"
#include "platform/graphics/Screen.h"

namespace {

class Player : public base::Object {
public:
    static std::shared_ptr<Player> create() { return std::shared_ptr<Player>(new Player); }
    void onTimer(const base::Value& link) {
        ++ticks;
        if (auto l = link.objectAs<ui::DisplayLink>()) last = l->timestamp();
        // Zero means no limit. The equality fires once, on the call that brings the count to
        // stopAfter, so a test must set it above the current count.
        if (stopAfter && ticks == stopAfter) link.objectAs<ui::DisplayLink>()->invalidate();
    }
    int ticks = 0;
    int stopAfter = 0;
    double last = 0;

private:
    Player() = default;
};

// Scoped: the destructor takes the clock out again, so declare it first in a test and it outlives
// the links made after it.
struct VirtualTime {
    std::shared_ptr<base::VirtualClock> clock = base::VirtualClock::create(100);
    VirtualTime() { base::Clock::install(clock); }
    ~VirtualTime() { base::Clock::install(nullptr); }
};

TEST(DisplayLink, TicksEveryNthRefreshAndHoldsItsTargetUntilInvalidated) {
    VirtualTime time;
    auto player = Player::create();
    std::weak_ptr<Player> weakPlayer = player;
    auto link = ui::DisplayLink::displayLinkWithTarget(player, base::Selector(&Player::onTimer, "onTimer:"));
    link->setFrameInterval(3);  // 20 calls a second
    link->addToRunLoop(base::RunLoop::main());
    std::weak_ptr<ui::DisplayLink> weakLink = link;
    link.reset();
    player.reset();
    // The 20th call is due at 20 * 3/60 = 1.0 s; the extra microsecond keeps rounding from pushing
    // it out of the run.
    base::RunLoop::main().runFor(1.0 + 1e-6);
    ASSERT_FALSE(weakPlayer.expired());  // the scheduled link keeps it
    EXPECT_EQ(weakPlayer.lock()->ticks, 20);
    // The clock starts at 100 and the 20th call comes one second later.
    EXPECT_NEAR(weakPlayer.lock()->last, 101.0, 1e-6);

    weakLink.lock()->setPaused(true);
    base::RunLoop::main().runFor(0.5);
    EXPECT_EQ(weakPlayer.lock()->ticks, 20);
    weakLink.lock()->setPaused(false);
    weakLink.lock()->setFrameInterval(0);  // at least one refresh
    EXPECT_EQ(weakLink.lock()->frameInterval(), 1);
    // Twenty calls are already counted, so five more, now one per refresh, reach the limit well
    // inside the next second.
    weakPlayer.lock()->stopAfter = 25;
    base::RunLoop::main().runFor(1.0);
    EXPECT_TRUE(weakPlayer.expired());  // invalidated from inside its own call: both released
    EXPECT_TRUE(weakLink.expired());
}

// Stepping by hand: the link's own timer is gone (virtual time passes without a call) and each step is one refresh.
struct SteppedByHand {
    SteppedByHand() { ui::DisplayLink::setSteppedByHand(true); }
    ~SteppedByHand() { ui::DisplayLink::setSteppedByHand(false); }
};

TEST(DisplayLink, SteppedByHandCountsRefreshesPerFrameInterval) {
    VirtualTime time;
    SteppedByHand stepped;
    auto player = Player::create();
    auto link = ui::DisplayLink::displayLinkWithTarget(player, base::Selector(&Player::onTimer, "onTimer:"));
    link->setFrameInterval(3);
    link->addToRunLoop(base::RunLoop::main());
    EXPECT_EQ(ui::DisplayLink::activeLinkCount(), 1u);

    base::RunLoop::main().runFor(1.0);
    EXPECT_EQ(player->ticks, 0);  // no timer while stepping by hand
    ui::DisplayLink::stepDisplay(2);
    EXPECT_EQ(player->ticks, 0);
    ui::DisplayLink::stepDisplay();
    EXPECT_EQ(player->ticks, 1);
    // Six refreshes at an interval of three are two calls, taking the count from 1 to 3.
    ui::DisplayLink::stepDisplay(6);
    EXPECT_EQ(player->ticks, 3);

    link->setPaused(true);  // refreshes pass uncounted
    ui::DisplayLink::stepDisplay(5);
    link->setPaused(false);
    // Had the five paused refreshes counted, these two would have completed a group of three and
    // made a call.
    ui::DisplayLink::stepDisplay(2);
    EXPECT_EQ(player->ticks, 3);
    ui::DisplayLink::stepDisplay();
    EXPECT_EQ(player->ticks, 4);

    // Invalidated from inside its call: released at once, and later steps reach nothing.
    player->stopAfter = 5;
    std::weak_ptr<ui::DisplayLink> weakLink = link;
    link.reset();
    ui::DisplayLink::stepDisplay(3);
    EXPECT_EQ(player->ticks, 5);
    EXPECT_TRUE(weakLink.expired());
    EXPECT_EQ(ui::DisplayLink::activeLinkCount(), 0u);
    EXPECT_EQ(ui::DisplayLink::stepDisplay(3), 0u);
    EXPECT_EQ(player->ticks, 5);
}

TEST(DisplayLink, TicksAtTheMainScreensRefreshRate) {
    VirtualTime time;
    auto screen = ui::Screen::mainScreen();
    screen->setMaximumFramesPerSecond(30);
    auto player = Player::create();
    auto link = ui::DisplayLink::displayLinkWithTarget(player, base::Selector(&Player::onTimer, "onTimer:"));
    link->addToRunLoop(base::RunLoop::main());
    // Changed after the link was added: the link keeps the 30 it started with, so its duration
    // stays 1/30 and a second brings 30 calls.
    screen->setMaximumFramesPerSecond(60);
    EXPECT_DOUBLE_EQ(link->duration(), 1.0 / 30);
    base::RunLoop::main().runFor(1.0 + 1e-6);
    EXPECT_EQ(player->ticks, 30);

    // Switching to stepping by hand takes the running link's timer away; switching back gives it one again.
    ui::DisplayLink::setSteppedByHand(true);
    base::RunLoop::main().runFor(1.0);
    EXPECT_EQ(player->ticks, 30);
    ui::DisplayLink::setSteppedByHand(false);
    // Half a second at 30 a second adds 15 calls to the 30 already counted.
    base::RunLoop::main().runFor(0.5 + 1e-6);
    EXPECT_EQ(player->ticks, 45);
    // Still scheduled at this point, so it is invalidated here rather than left on the main run
    // loop for later tests.
    link->invalidate();
}

}  // namespace
