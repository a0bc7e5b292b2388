/*
 * Keeps the one clock that monotonicNow() and wallNow() read, and supplies a real and a
 * hand-driven implementation. The installed pointer is shared by the whole process behind a mutex;
 * current() hands out a shared_ptr, so a reader can finish with a clock that has since been
 * replaced. Changes that can make timers due, install() and advance(), wake the run loops after
 * the new state is in place.
 */
#include "platform/base/Clock.h"

#include <chrono>

#include "platform/base/RunLoop.h"

namespace base {

namespace {

class RealClock final : public Clock {
public:
    double monotonicSeconds() const override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    Date now() const override {
        using namespace std::chrono;
        return Date{duration<double>(system_clock::now().time_since_epoch()).count()};
    }
};

struct Installed {
    std::mutex lock;
    // Must stay declared before clock, whose initialiser copies it; members are initialised in
    // declaration order.
    std::shared_ptr<Clock> real = std::make_shared<RealClock>();
    std::shared_ptr<Clock> clock = real;
};

// Never destroyed: clocks are read by threads that may outlive static destruction.
Installed& installed() {
    static Installed* state = new Installed;
    return *state;
}

}  // namespace

Clock::~Clock() = default;

std::shared_ptr<Clock> Clock::current() {
    auto& state = installed();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.clock;
}

std::shared_ptr<Clock> Clock::real() {
    auto& state = installed();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.real;
}

void Clock::install(std::shared_ptr<Clock> clock) {
    auto& state = installed();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.clock = clock ? std::move(clock) : state.real;
    }
    // Called after the guard is gone: the mutex isn't recursive, so a clock read on this thread
    // from within the call would deadlock under it.
    RunLoop::wakeAll();
}

std::shared_ptr<VirtualClock> VirtualClock::create(double start) {
    return std::shared_ptr<VirtualClock>(new VirtualClock(start));
}

// The wall time starts at the real present even when another clock is installed, while the
// monotonic time starts at the given number.
VirtualClock::VirtualClock(double start) : _monotonic(start), _now(Clock::real()->now()) {}

double VirtualClock::monotonicSeconds() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _monotonic;
}

Date VirtualClock::now() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _now;
}

void VirtualClock::advance(double seconds) {
    // Written as a negation so that NaN is turned away together with zero and negative amounts.
    if (!(seconds > 0)) return;
    {
        std::lock_guard<std::mutex> guard(_lock);
        _monotonic += seconds;
        _now.timeIntervalSince1970 += seconds;
    }
    RunLoop::wakeAll();
}

// Leaves the monotonic time alone and wakes no run loop.
void VirtualClock::setNow(Date date) {
    std::lock_guard<std::mutex> guard(_lock);
    _now = date;
}

double monotonicNow() { return Clock::current()->monotonicSeconds(); }

Date wallNow() { return Clock::current()->now(); }

}  // namespace base
