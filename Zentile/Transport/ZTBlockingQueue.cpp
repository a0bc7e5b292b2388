/*
 * Hands items from producer threads to consumer threads in first-in, first-out order. Producers
 * append under the mutex and then signal the condition; consumers wait on it until the queue has
 * content, and take the front item or everything before letting go of the mutex.
 */
#include "Zentile/Transport/ZTBlockingQueue.h"

#include <chrono>

#include "platform/base/Exception.h"

namespace zentile {

std::shared_ptr<ZTBlockingQueue> ZTBlockingQueue::create() {
    return std::shared_ptr<ZTBlockingQueue>(new ZTBlockingQueue());
}

std::int32_t ZTBlockingQueue::enqueue(Item object) {
    std::int32_t count;
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _queue.push_back(std::move(object));
        // Counted under the mutex and including the new item; other threads may have changed the
        // size by the time the caller reads it.
        count = static_cast<std::int32_t>(_queue.size());
    }
    _condition.notify_one();
    return count;
}

ZTBlockingQueue::Item ZTBlockingQueue::dequeue() {
    std::unique_lock<std::mutex> lock(_mutex);
    // The predicate is checked again after each wake-up, since another consumer may have emptied
    // the queue first; front() on an empty deque would be undefined.
    _condition.wait(lock, [&] { return !_queue.empty(); });
    Item item = std::move(_queue.front());
    _queue.pop_front();
    return item;
}

// The caller must already hold the lock. On true it is held again and the queue is not empty, so
// the caller can take items without another check.
bool ZTBlockingQueue::waitForObject(std::unique_lock<std::mutex>& lock, double timeoutPeriod) {
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeoutPeriod > 0 ? timeoutPeriod : 0));
    while (_queue.empty()) {
        // An item that arrives just as the wait times out still counts, hence the second look at
        // the queue.
        if (_condition.wait_for(lock, period) == std::cv_status::timeout && _queue.empty()) return false;
    }
    return true;
}

bool ZTBlockingQueue::tryDequeue(Item& item, double timeoutPeriod) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (!waitForObject(lock, timeoutPeriod)) return false;
    item = std::move(_queue.front());
    _queue.pop_front();
    return true;
}

bool ZTBlockingQueue::tryDequeueAll(std::vector<Item>* items, double timeoutPeriod) {
    if (!items) throw base::Exception("ArgumentNullException", "tryDequeueAll: Empty items");
    std::unique_lock<std::mutex> lock(_mutex);
    if (!waitForObject(lock, timeoutPeriod)) return false;
    *items = std::vector<Item>(std::make_move_iterator(_queue.begin()), std::make_move_iterator(_queue.end()));
    // Moving the items out leaves their emptied shells in the deque, which must go before the lock
    // is released.
    _queue.clear();
    return true;
}

std::size_t ZTBlockingQueue::count() const {
    std::lock_guard<std::mutex> guard(_mutex);
    return _queue.size();
}

void ZTBlockingQueue::clear() {
    std::lock_guard<std::mutex> guard(_mutex);
    _queue.clear();
}

void ZTBlockingQueue::timeoutFireMethod(base::Timer&) {
    std::lock_guard<std::mutex> guard(_mutex);
    _isTimeOut = true;
}

}  // namespace zentile
