#pragma once
// Time. Every reading of time in the system goes through the installed clock, so tests can install a
// VirtualClock and move time themselves.
//
// Guarantees: monotonicSeconds() never goes backwards for a given clock. Clock::current() and install() are safe
// on any thread. Install a virtual clock before scheduling timers: a timer keeps the fire time it got from the
// clock that was current when it was scheduled.
#include <memory>
#include <mutex>

#include "platform/base/Value.h"

namespace base {

class Clock {
public:
    virtual ~Clock();
    // The monotonic media clock, in seconds from an arbitrary origin.
    virtual double monotonicSeconds() const = 0;
    // The wall clock.
    virtual Date now() const = 0;

    // The installed clock (a real one unless a test installed another).
    static std::shared_ptr<Clock> current();
    // nullptr restores the real clock.
    static void install(std::shared_ptr<Clock> clock);
    // The real clock, whatever is installed.
    static std::shared_ptr<Clock> real();
};

// A clock that moves only when told to. advance() wakes every run loop, so timers that became due fire on the
// loop's next pass.
class VirtualClock : public Clock {
public:
    static std::shared_ptr<VirtualClock> create(double start = 1000.0);

    double monotonicSeconds() const override;
    Date now() const override;

    // Moves the monotonic and the wall clock forward; negative amounts are ignored.
    void advance(double seconds);
    // Sets the wall clock only.
    void setNow(Date date);

private:
    explicit VirtualClock(double start);

    mutable std::mutex _lock;
    double _monotonic;
    Date _now;
};

// Clock::current()->monotonicSeconds()
double monotonicNow();
// Clock::current()->now()
Date wallNow();

}  // namespace base
