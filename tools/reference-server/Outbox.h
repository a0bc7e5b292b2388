#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace refserver {

// The bytes waiting for one connection's response channel. The channel's content provider runs on an
// HTTP pool thread for as long as the stream lasts and takes the queued batches one at a time.
//
// Guarantees: batches leave in the order they were queued; a response channel that opens again for the
// same connection takes over the queue, and the earlier one ends cleanly at its next wake-up; `finish`
// lets the attached stream write out what is queued and then end it with the last chunk.
class Outbox {
public:
    enum class Next { Data, Idle, Ended };

    // A response channel takes the queue; answers its generation.
    uint64_t attach();
    // The channel of that generation has gone (its HTTP answer was destroyed).
    void detach(uint64_t generation);
    bool isAttached() const;

    // Queues one framed batch. Without an attached channel at most kMaximumQueuedBytes are held; past
    // that the oldest batches are dropped (a client that never opens its channel cannot exhaust memory).
    void enqueue(std::string batch);

    // Ends the attached stream once the queue is written; a later channel may attach again.
    void finish();
    // Ends the attached stream as `finish` does and refuses every later batch and channel.
    void close();

    // Waits up to `idle` for the next batch of the channel of `generation`.
    Next next(uint64_t generation, std::chrono::milliseconds idle, std::string& out);

    static constexpr size_t kMaximumQueuedBytes = 64u << 20;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::string> _batches;
    size_t _queuedBytes = 0;
    uint64_t _generation = 0;
    bool _attached = false;
    bool _finishRequested = false;
    bool _closed = false;
};

} // namespace refserver
