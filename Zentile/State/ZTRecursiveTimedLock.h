#pragma once
// The state lock: recursive for the thread that holds it, with a bounded wait for the others.
//
// Built on a mutex and a condition variable rather than std::recursive_timed_mutex, whose timed wait the thread
// sanitizer does not follow. A release is counted against the holding thread's depth whatever thread makes it, so
// a token dropped on another thread still frees the lock (a standard mutex would make that undefined).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace zentile {

class ZTRecursiveTimedLock {
public:
    void lock() {
        std::unique_lock guard(_mutex);
        const auto me = std::this_thread::get_id();
        if (_depth > 0 && _owner == me) {
            ++_depth;
            return;
        }
        _released.wait(guard, [&] { return _depth == 0; });
        _owner = me;
        _depth = 1;
    }

    // Waits at most `timeout` (0: only tries).
    bool tryLockFor(std::chrono::steady_clock::duration timeout) {
        std::unique_lock guard(_mutex);
        const auto me = std::this_thread::get_id();
        if (_depth > 0 && _owner == me) {
            ++_depth;
            return true;
        }
        if (!_released.wait_for(guard, timeout, [&] { return _depth == 0; })) return false;
        _owner = me;
        _depth = 1;
        return true;
    }

    // False when the lock was not held.
    bool unlock() {
        std::unique_lock guard(_mutex);
        if (_depth == 0) return false;
        if (--_depth == 0) {
            _owner = std::thread::id();
            guard.unlock();
            _released.notify_one();
        }
        return true;
    }

private:
    std::mutex _mutex;
    std::condition_variable _released;
    std::thread::id _owner;
    std::size_t _depth = 0;
};

}  // namespace zentile
