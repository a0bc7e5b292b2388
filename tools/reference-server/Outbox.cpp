/*
 * A queue of batches between the threads that produce them and the one channel that currently
 * reads them, with the state under one mutex. Each attach raises the generation, and a reader
 * passes its own number to next and detach, which is how a replaced reader is told apart from the
 * current one.
 */
#include "Outbox.h"

namespace refserver {

uint64_t Outbox::attach() {
    std::lock_guard lock(_mutex);
    _generation++;
    _attached = !_closed;
    _finishRequested = false;
    _changed.notify_all();
    return _generation;
}

void Outbox::detach(uint64_t generation) {
    std::lock_guard lock(_mutex);
    // A replaced channel may report its end late; it must not mark its successor as gone.
    if (generation == _generation) {
        _attached = false;
    }
}

bool Outbox::isAttached() const {
    std::lock_guard lock(_mutex);
    return _attached;
}

void Outbox::enqueue(std::string batch) {
    std::lock_guard lock(_mutex);
    if (_closed) {
        return;
    }
    _queuedBytes += batch.size();
    _batches.push_back(std::move(batch));
    // The newest batch stays even if it alone is over the limit. With 40 MiB queued, adding 30 MiB
    // drops the 40.
    while (!_attached && _queuedBytes > kMaximumQueuedBytes && _batches.size() > 1) {
        _queuedBytes -= _batches.front().size();
        _batches.pop_front();
    }
    _changed.notify_all();
}

void Outbox::finish() {
    std::lock_guard lock(_mutex);
    _finishRequested = true;
    _changed.notify_all();
}

void Outbox::close() {
    std::lock_guard lock(_mutex);
    _finishRequested = true;
    _closed = true;
    _changed.notify_all();
}

Outbox::Next Outbox::next(uint64_t generation, std::chrono::milliseconds idle, std::string& out) {
    std::unique_lock lock(_mutex);
    auto ready = [&] { return generation != _generation || !_batches.empty() || _finishRequested; };
    if (!_changed.wait_for(lock, idle, ready)) {
        return Next::Idle;
    }
    if (generation != _generation) {
        return Next::Ended; // a newer channel took over; the queue is its
    }
    // Looked at before the finish request, so Ended comes only after the queue is empty.
    if (!_batches.empty()) {
        out = std::move(_batches.front());
        _batches.pop_front();
        _queuedBytes -= out.size();
        return Next::Data;
    }
    _attached = false;
    return Next::Ended;
}

} // namespace refserver
