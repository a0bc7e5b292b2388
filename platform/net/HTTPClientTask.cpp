/*
 * Holds the state of one request across its redirect hops. The client writes the changing fields
 * and any thread may read or cancel, so both sides take _lock.
 */
#include "platform/net/HTTPClientTask.h"

namespace net {

HTTPClientTask::HTTPClientTask(std::uint64_t identifier, URLRequest request, HTTPResponseHandling handling,
                               HTTPRedirectHook hook, HTTPCompletion completion)
    : _identifier(identifier),
      _originalRequest(request),
      _handling(handling),
      _redirectHook(std::move(hook)),
      _currentRequest(std::move(request)),
      _completion(std::move(completion)) {}

URLRequest HTTPClientTask::currentRequest() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _currentRequest;
}

int HTTPClientTask::redirectCount() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _redirects;
}

bool HTTPClientTask::isFinished() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _finished;
}

// Does nothing after the task has finished or on a second call. Before the first hop exists only
// the flag is set, and startHop acts on it.
void HTTPClientTask::cancel() {
    std::shared_ptr<URLSessionTask> hop;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_finished || _cancelled) return;
        _cancelled = true;
        hop = _hop;
    }
    // Called without the lock, so whatever the cancellation triggers can take it.
    if (hop) hop->cancel();
}

std::string HTTPClientTask::description() const {
    return "<HTTPClientTask " + std::to_string(_identifier) + (isFinished() ? " finished>" : " running>");
}

}  // namespace net
