#include "platform/base/RunLoop.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/base/RunLoopSource.h"
#include "platform/base/Timer.h"

namespace base {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// How often runUntil looks at its predicate when nothing wakes the loop: the predicate may watch state that other
// threads change without posting.
constexpr double predicateSlice = 0.01;
// Longest single wait; the loop then simply looks again.
constexpr double longestWait = 60.0;
// Passes in a row that runFor lets run under a virtual clock before it moves time anyway (a task that keeps
// reposting itself would otherwise hold virtual time still for ever).
constexpr int passesBeforeForcedAdvance = 1000;

struct Registry {
    std::mutex lock;
    std::vector<std::weak_ptr<RunLoop>> loops;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: loops of other threads may outlive static destruction
    return *r;
}

void runContained(const std::function<void()>& work, const char* what) {
    try {
        work();
    } catch (const Exception& e) {
        spdlog::error("Run loop on thread '{}': a {} raised {}", currentThreadName(), what, e.description());
    } catch (const std::exception& e) {
        spdlog::error("Run loop on thread '{}': a {} raised {}", currentThreadName(), what, e.what());
    } catch (...) {
        spdlog::error("Run loop on thread '{}': a {} raised an unknown exception", currentThreadName(), what);
    }
}

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, double seconds) {
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(seconds);
    timeout.tv_nsec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e9);
    // Returns at once when the word has moved since it was read; an interrupted or spurious return is one more
    // pass of the caller's loop.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}

void futexWakeAll(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "the wake word is a plain futex word");

}  // namespace

std::shared_ptr<RunLoop> RunLoop::make(std::thread::id thread) {
    auto loop = std::shared_ptr<RunLoop>(new RunLoop(thread));
    loop->_self = loop;
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    std::erase_if(r.loops, [](const std::weak_ptr<RunLoop>& l) { return l.expired(); });
    r.loops.push_back(loop);
    return loop;
}

namespace {
std::shared_ptr<RunLoop>& mainLoopPointer() {
    static auto* loop = new std::shared_ptr<RunLoop>;
    return *loop;
}
}  // namespace

RunLoop& RunLoop::main() {
    static std::once_flag once;
    std::call_once(once, [] { mainLoopPointer() = make(mainThreadId()); });
    return *mainLoopPointer();
}

RunLoop& RunLoop::current() {
    thread_local std::shared_ptr<RunLoop> mine;
    if (!mine) {
        if (isMainThread()) {
            main();
            mine = mainLoopPointer();
        } else {
            mine = make(std::this_thread::get_id());
        }
    }
    return *mine;
}

RunLoop::RunLoop(std::thread::id thread) : _thread(thread) {}

RunLoop::~RunLoop() = default;

bool RunLoop::isCurrent() const { return std::this_thread::get_id() == _thread; }

void RunLoop::post(std::function<void()> task) {
    if (!task) return;
    std::shared_ptr<RunLoopSource> source;
    {
        std::lock_guard<std::mutex> guard(_lock);
        _tasks.push_back({_nextSequence++, std::move(task)});
        source = _source;
    }
    signal(std::move(source));
}

void RunLoop::wake() {
    std::shared_ptr<RunLoopSource> source;
    {
        std::lock_guard<std::mutex> guard(_lock);
        source = _source;
    }
    signal(std::move(source));
}

void RunLoop::signal(std::shared_ptr<RunLoopSource> source) {
    // The caller changed what the loop waits for under the lock; a thread that read the word before that sleeps
    // (or is about to) and is counted in _sleepers, one that reads it later sees the change itself.
    _wakeWord.fetch_add(1);
    if (_sleepers.load() > 0) futexWakeAll(_wakeWord);
    if (source) source->wakeUp();
}

void RunLoop::setSource(std::shared_ptr<RunLoopSource> source) {
    std::shared_ptr<RunLoopSource> old;  // released outside the lock
    {
        std::lock_guard<std::mutex> guard(_lock);
        old = std::exchange(_source, std::move(source));
    }
}

std::shared_ptr<RunLoopSource> RunLoop::source() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _source;
}

void RunLoop::wakeAll() {
    std::vector<std::shared_ptr<RunLoop>> loops;
    {
        auto& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (auto& weak : r.loops)
            if (auto loop = weak.lock()) loops.push_back(std::move(loop));
    }
    for (auto& loop : loops) loop->wake();
}

void RunLoop::stop() {
    std::shared_ptr<RunLoopSource> source;
    {
        std::lock_guard<std::mutex> guard(_lock);
        _stopRequested = true;
        source = _source;
    }
    signal(std::move(source));
}

std::size_t RunLoop::pendingTaskCount() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _tasks.size();
}

bool RunLoop::hasReadyTask() const {
    std::lock_guard<std::mutex> guard(_lock);
    return !_tasks.empty();
}

double RunLoop::nextFireTime() const {
    std::lock_guard<std::mutex> guard(_lock);
    double next = infinity;
    for (const auto& t : _timers) next = std::min(next, t.fireTime);
    return next;
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
    if (!timer) return;
    {
        std::lock_guard<std::mutex> timerGuard(timer->_lock);
        if (!timer->_valid) return;
        timer->_runLoop = _self;
    }
    double fireTime = Clock::current()->monotonicSeconds() + timer->_firstDelay;
    std::shared_ptr<RunLoopSource> source;
    {
        std::lock_guard<std::mutex> guard(_lock);
        std::erase_if(_timers, [&](const ScheduledTimer& t) { return t.timer == timer; });
        _timers.push_back({timer, fireTime, _nextTimerOrder++});
        source = _source;
    }
    signal(std::move(source));
}

void RunLoop::moveTimer(const Timer* timer, double fireTime) {
    std::shared_ptr<RunLoopSource> source;
    {
        std::lock_guard<std::mutex> guard(_lock);
        auto it = std::find_if(_timers.begin(), _timers.end(), [&](const ScheduledTimer& t) { return t.timer.get() == timer; });
        if (it == _timers.end()) return;
        it->fireTime = fireTime;
        source = _source;
    }
    signal(std::move(source));
}

std::optional<double> RunLoop::fireTimeOf(const Timer* timer) const {
    std::lock_guard<std::mutex> guard(_lock);
    for (const auto& t : _timers)
        if (t.timer.get() == timer) return t.fireTime;
    return std::nullopt;
}

void RunLoop::removeTimer(const Timer* timer) {
    std::shared_ptr<Timer> keep;  // released outside the lock: the timer's destructor may run here
    {
        std::lock_guard<std::mutex> guard(_lock);
        for (auto it = _timers.begin(); it != _timers.end(); ++it) {
            if (it->timer.get() == timer) {
                keep = std::move(it->timer);
                _timers.erase(it);
                break;
            }
        }
    }
}

bool RunLoop::runDueTimers() {
    double now = Clock::current()->monotonicSeconds();
    std::vector<ScheduledTimer> due;
    std::vector<ScheduledTimer> dropped;  // released outside the lock
    {
        std::lock_guard<std::mutex> guard(_lock);
        // A timer invalidated while it was being added may have slipped in after its removal.
        for (auto it = _timers.begin(); it != _timers.end();) {
            if (it->timer->isValid()) {
                ++it;
            } else {
                dropped.push_back(std::move(*it));
                it = _timers.erase(it);
            }
        }
        for (auto& t : _timers)
            if (t.fireTime <= now) due.push_back(t);
        if (due.empty()) return false;
        std::sort(due.begin(), due.end(), [](const ScheduledTimer& a, const ScheduledTimer& b) {
            return a.fireTime != b.fireTime ? a.fireTime < b.fireTime : a.order < b.order;
        });
        // Reschedule before calling, so a callback that invalidates or reschedules its timer has the last word.
        for (auto it = _timers.begin(); it != _timers.end();) {
            if (it->fireTime > now) {
                ++it;
            } else if (it->timer->repeats()) {
                double interval = it->timer->timeInterval();
                double missed = std::floor((now - it->fireTime) / interval) + 1;
                it->fireTime += missed * interval;
                if (it->fireTime <= now) it->fireTime = now + interval;
                ++it;
            } else {
                it = _timers.erase(it);
            }
        }
    }
    for (auto& t : due) runContained([&] { t.timer->fire(); }, "timer");
    return true;
}

bool RunLoop::runPass() {
    std::uint64_t limit;
    std::shared_ptr<RunLoopSource> source;
    {
        std::lock_guard<std::mutex> guard(_lock);
        limit = _nextSequence;
        source = _source;
    }
    bool ran = false;
    if (source) runContained([&] { ran = source->dispatch(); }, "source");
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(_lock);
            if (_tasks.empty() || _tasks.front().sequence >= limit) break;
            work = std::move(_tasks.front().work);
            _tasks.pop_front();
        }
        ran = true;
        runContained(work, "task");
    }
    return runDueTimers() || ran;
}

void RunLoop::waitForWork(double maxSeconds, bool wakeOnStop) {
    auto clock = Clock::current();
    bool isVirtual = std::dynamic_pointer_cast<VirtualClock>(clock) != nullptr;
    std::unique_lock<std::mutex> guard(_lock);
    if (!_tasks.empty() || (wakeOnStop && _stopRequested)) return;
    // Anything that arrives from here on (a post, a timer, a clock change) ends the wait: it moves the wake word
    // read below, under the same lock.
    double next = infinity;
    for (const auto& t : _timers) next = std::min(next, t.fireTime);
    double now = clock->monotonicSeconds();
    if (next <= now) return;
    double wait = std::min(maxSeconds, longestWait);
    if (!isVirtual) wait = std::min(wait, next - now);
    if (!(wait > 0)) return;
    if (auto source = _source) {
        // A wake-up from here on reaches the source, which keeps it until it waits.
        guard.unlock();
        source->wait(wait);
        return;
    }
    const std::uint32_t word = _wakeWord.load();
    ++_sleepers;
    guard.unlock();
    futexWait(_wakeWord, word, wait);
    --_sleepers;
}

void RunLoop::run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(_lock);
            if (_stopRequested) {
                _stopRequested = false;
                return;
            }
        }
        runPass();
        waitForWork(longestWait, true);
    }
}

void RunLoop::runOnce() { runPass(); }

void RunLoop::runFor(double seconds) {
    auto clock = Clock::current();
    auto virtualClock = std::dynamic_pointer_cast<VirtualClock>(clock);
    double deadline = clock->monotonicSeconds() + std::max(seconds, 0.0);
    int passesWithoutAdvance = 0;
    for (;;) {
        runPass();
        double now = clock->monotonicSeconds();
        if (now >= deadline) return;
        if (virtualClock) {
            if (hasReadyTask() && ++passesWithoutAdvance < passesBeforeForcedAdvance) continue;
            passesWithoutAdvance = 0;
            double next = std::min(nextFireTime(), deadline);
            if (next > now) virtualClock->advance(next - now);
        } else {
            waitForWork(deadline - now, false);
        }
    }
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    if (predicate()) return true;
    auto real = Clock::real();
    double deadline = real->monotonicSeconds() + std::max(timeoutSeconds, 0.0);
    for (;;) {
        runPass();
        if (predicate()) return true;
        double now = real->monotonicSeconds();
        if (now >= deadline) return false;
        waitForWork(std::min(predicateSlice, deadline - now), false);
    }
}

}  // namespace base
