/*
 * Implements timers that call a block or a selector on a weakly held target, and that can be moved
 * or cancelled while a run loop holds them. Each method copies what it needs under the timer's
 * lock, then releases it before calling the loop or the callback, so those may call back into the
 * timer. Invalidation is final: nothing here makes a timer valid again.
 */
#include "platform/base/Timer.h"

#include <algorithm>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"

namespace base {

namespace {
// A repeating timer of no interval would starve its loop.
constexpr double minimumRepeatInterval = 0.0001;
}  // namespace

// Only the repeat interval is raised to the minimum. A repeating timer made with 0 gets a first
// delay of 0 and an interval of 0.0001.
Timer::Timer(double interval, bool repeats, Value userInfo)
    : _interval(repeats ? std::max(interval, minimumRepeatInterval) : std::max(interval, 0.0)),
      _firstDelay(std::max(interval, 0.0)),
      _repeats(repeats),
      _userInfo(std::move(userInfo)) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::timer(double interval, bool repeats, Block block) {
    auto t = std::shared_ptr<Timer>(new Timer(interval, repeats, {}));
    // An empty block leaves the pointer null, so firing calls nothing, though a one-shot timer is
    // still spent.
    if (block) t->_block = std::make_shared<const Block>(std::move(block));
    return t;
}

std::shared_ptr<Timer> Timer::timer(double interval, std::weak_ptr<Object> target, Selector selector, Value userInfo,
                                    bool repeats) {
    auto t = std::shared_ptr<Timer>(new Timer(interval, repeats, std::move(userInfo)));
    t->_target = std::move(target);
    t->_selector = std::move(selector);
    return t;
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
    auto t = timer(interval, repeats, std::move(block));
    RunLoop::current().addTimer(t);
    return t;
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, std::weak_ptr<Object> target, Selector selector,
                                             Value userInfo, bool repeats) {
    auto t = timer(interval, std::move(target), std::move(selector), std::move(userInfo), repeats);
    RunLoop::current().addTimer(t);
    return t;
}

void Timer::invalidate() {
    std::shared_ptr<RunLoop> loop;
    std::shared_ptr<const Block> block;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (!_valid) return;
        _valid = false;
        // A fire already under way on another thread holds its own reference, so its block
        // survives this.
        block = std::move(_block);
        _target.reset();
        loop = _runLoop.lock();
        _runLoop.reset();
    }
    if (loop) loop->removeTimer(this);
    // The block's captures are released here, outside the lock (they may own this timer's owner).
}

bool Timer::isValid() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _valid;
}

void Timer::setFireDate(Date date) {
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (!_valid) return;
        loop = _runLoop.lock();
    }
    if (!loop) return;
    auto clock = Clock::current();
    // Carries the wall-clock distance over to the monotonic clock: with the wall clock at 1000,
    // the monotonic clock at 50 and a date of 1010, the timer is due at 60. A date in the past
    // gives a time already due.
    loop->moveTimer(this, clock->monotonicSeconds() + (date.timeIntervalSince1970 - clock->now().timeIntervalSince1970));
}

std::optional<Date> Timer::fireDate() const {
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (!_valid) return std::nullopt;
        loop = _runLoop.lock();
    }
    if (!loop) return std::nullopt;
    // The loop may have dropped the timer since the lock was released, hence the second empty
    // check.
    auto fireTime = loop->fireTimeOf(this);
    if (!fireTime) return std::nullopt;
    auto clock = Clock::current();
    return Date{clock->now().timeIntervalSince1970 + (*fireTime - clock->monotonicSeconds())};
}

void Timer::fire() {
    // Keep this timer alive through its callback: the callback may drop the last outside reference.
    auto self = std::static_pointer_cast<Timer>(shared_from_this());
    std::shared_ptr<const Block> block;
    std::shared_ptr<Object> target;
    Selector selector;
    bool targetGone = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (!_valid) return;
        block = _block;
        // A block takes precedence; the selector is looked at only without one. The strong
        // reference keeps the target alive until the call returns.
        if (!block && !_selector.isNull()) {
            target = _target.lock();
            targetGone = !target;
            selector = _selector;
        }
    }
    // With its target destroyed the timer can never do anything again, so even a repeating one
    // takes itself off its loop.
    if (targetGone) {
        invalidate();
        return;
    }
    // A one-shot timer is spent even when its callback throws.
    struct SpendOnExit {
        Timer* timer;
        ~SpendOnExit() {
            if (timer) timer->invalidate();
        }
    } spend{_repeats ? nullptr : this};
    // A one-shot timer still counts as valid during its callback, because the guard invalidates it
    // only on leaving this scope. Being declared last, the guard runs before self lets go of the
    // timer.
    if (block) {
        (*block)(*this);
    } else if (target) {
        selector.perform(*target, Value(self));
    }
}

}  // namespace base
