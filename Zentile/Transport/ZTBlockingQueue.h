#pragma once
// A queue that takers may wait on. Safe on any thread: one lock guards the list, and enqueue wakes one waiting
// taker.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Timer.h"

namespace zentile {

class ZTBlockingQueue : public base::Object {
public:
    using Item = std::shared_ptr<base::Object>;

    static std::shared_ptr<ZTBlockingQueue> create();

    // Appends, wakes one waiting taker, answers the new count.
    std::int32_t enqueue(Item object);
    // Waits without time limit for an object, then removes and answers the first.
    Item dequeue();
    // True with the first object removed into item; false when a wait of the period ends with the queue still
    // empty. A wake-up that finds the queue empty again (another taker was faster) waits a full period again.
    bool tryDequeue(Item& item, double timeoutPeriod);
    // The same, moving every object in order into a new list; a null items raises "ArgumentNullException".
    bool tryDequeueAll(std::vector<Item>* items, double timeoutPeriod);
    std::size_t count() const;
    void clear();
    void timeoutFireMethod(base::Timer& timer);

private:
    ZTBlockingQueue() = default;
    // With the lock held: waits until the list has an object or a wait of the period times out.
    bool waitForObject(std::unique_lock<std::mutex>& lock, double timeoutPeriod);

    std::deque<Item> _queue;
    mutable std::mutex _mutex;
    std::condition_variable _condition;
    std::shared_ptr<base::Timer> _timer;
    bool _isTimeOut = false;
};

}  // namespace zentile
