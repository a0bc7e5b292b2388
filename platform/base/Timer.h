#pragma once
// A one-shot or repeating timer on the run loop of the thread that schedules it.
//
// The loop holds a scheduled timer until it is invalidated (a one-shot timer invalidates itself after firing).
// The timer holds its target weakly: when the target has gone at fire time, the timer invalidates itself and
// calls nothing. invalidate() may be called from any thread, also from inside the timer's own callback; the block
// or target is released at once, and a timer never fires after invalidate() has returned on the loop's thread.
// A repeating timer that fell behind fires once and then keeps its original phase (missed firings are dropped).
// An interval of 0 or less makes the first firing due at once (a repeating one then repeats at a tiny interval).
// setFireDate moves the next firing of a scheduled timer to a date of the installed clock; a repeating timer keeps
// its interval and repeats from there.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"

namespace base {

class RunLoop;

class Timer : public Object {
public:
    using Block = std::function<void(Timer&)>;

    // Scheduled on the calling thread's run loop, first due one interval from now.
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);
    // The selector receives the timer (a Value holding it).
    static std::shared_ptr<Timer> scheduledTimer(double interval, std::weak_ptr<Object> target, Selector selector,
                                                 Value userInfo, bool repeats);
    // Not scheduled: hand it to RunLoop::addTimer.
    static std::shared_ptr<Timer> timer(double interval, bool repeats, Block block);
    static std::shared_ptr<Timer> timer(double interval, std::weak_ptr<Object> target, Selector selector,
                                        Value userInfo, bool repeats);

    ~Timer() override;

    void invalidate();
    bool isValid() const;
    // Calls the block or the target now (nothing when invalid); a one-shot timer is invalidated afterwards.
    // A repeating timer's schedule is not changed.
    void fire();

    double timeInterval() const { return _interval; }
    // Moves the next firing to the date (of the installed clock's wall time); a date now or earlier is due at
    // once. Nothing for an invalid or unscheduled timer. On the timer's loop thread.
    void setFireDate(Date date);
    // The date of the next firing; none for an invalid or unscheduled timer.
    std::optional<Date> fireDate() const;
    bool repeats() const { return _repeats; }
    const Value& userInfo() const { return _userInfo; }

private:
    Timer(double interval, bool repeats, Value userInfo);
    friend class RunLoop;

    const double _interval;
    const double _firstDelay;
    const bool _repeats;
    const Value _userInfo;
    mutable std::mutex _lock;
    bool _valid = true;
    std::shared_ptr<const Block> _block;
    std::weak_ptr<Object> _target;
    Selector _selector;
    std::weak_ptr<RunLoop> _runLoop;
};

}  // namespace base
