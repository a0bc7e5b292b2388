#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/RunLoop.h"
#include "ui/DisplayLink.h"

namespace {

class Player : public base::Object {
public:
    static std::shared_ptr<Player> create() { return std::shared_ptr<Player>(new Player); }
    void onTimer(const base::Value& link) {
        ++ticks;
        if (auto l = link.objectAs<ui::DisplayLink>()) last = l->timestamp();
        if (stopAfter && ticks == stopAfter) link.objectAs<ui::DisplayLink>()->invalidate();
    }
    int ticks = 0;
    int stopAfter = 0;
    double last = 0;

private:
    Player() = default;
};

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
    base::RunLoop::main().runFor(1.0 + 1e-6);
    ASSERT_FALSE(weakPlayer.expired());  // the scheduled link keeps it
    EXPECT_EQ(weakPlayer.lock()->ticks, 20);
    EXPECT_NEAR(weakPlayer.lock()->last, 101.0, 1e-6);

    weakLink.lock()->setPaused(true);
    base::RunLoop::main().runFor(0.5);
    EXPECT_EQ(weakPlayer.lock()->ticks, 20);
    weakLink.lock()->setPaused(false);
    weakLink.lock()->setFrameInterval(0);  // at least one refresh
    EXPECT_EQ(weakLink.lock()->frameInterval(), 1);
    weakPlayer.lock()->stopAfter = 25;
    base::RunLoop::main().runFor(1.0);
    EXPECT_TRUE(weakPlayer.expired());  // invalidated from inside its own call: both released
    EXPECT_TRUE(weakLink.expired());
}

}  // namespace
