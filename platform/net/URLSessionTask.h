#pragma once
// One request of a URL session. Made suspended; resume() starts it, cancel() ends it with NSURLErrorCancelled.
//
// Thread-safe: its accessors and operations may be used from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"

namespace net {

class URLSession;
class URLSessionStreamReceiver;

using DataTaskCompletionHandler = std::function<void(const base::Data& data, const std::optional<HTTPURLResponse>& response,
                                                     const std::optional<base::Error>& error)>;

class URLSessionTask : public base::Object {
public:
    enum class State { Suspended, Running, Canceling, Completed };

    std::uint64_t taskIdentifier() const { return _identifier; }
    const URLRequest& originalRequest() const { return _originalRequest; }
    // The request of the last hop (after redirects the session followed).
    URLRequest currentRequest() const;
    // The final answer's head, once it has arrived.
    std::optional<HTTPURLResponse> response() const;
    State state() const;
    // Set when the task completed with an error.
    std::optional<base::Error> error() const;
    std::int64_t countOfBytesReceived() const { return _bytesReceived.load(); }
    // Whether the session's delegate receives this task's answer chunk by chunk (no completion handler).
    bool isStreaming() const { return _streaming; }

    void resume();
    void cancel();

    std::string description() const override;

private:
    friend class URLSession;

using DataTaskCompletionHandler = std::function<void(const base::Data& data, const std::optional<HTTPURLResponse>& response,
                                                     const std::optional<base::Error>& error)>;
    URLSessionTask(std::uint64_t identifier, URLRequest request, bool streaming, std::weak_ptr<URLSession> session,
                   DataTaskCompletionHandler completionHandler, std::weak_ptr<URLSessionStreamReceiver> receiver);

    const std::uint64_t _identifier;
    const URLRequest _originalRequest;
    const bool _streaming;
    const std::weak_ptr<URLSession> _session;
    const std::weak_ptr<URLSessionStreamReceiver> _receiver;  // empty: the delegate receives the answer
    const bool _hasReceiver;

    mutable std::mutex _lock;
    URLRequest _currentRequest;
    std::optional<HTTPURLResponse> _response;
    std::optional<base::Error> _error;
    State _state = State::Suspended;
    DataTaskCompletionHandler _completionHandler;
    std::atomic<std::int64_t> _bytesReceived{0};
    std::atomic<bool> _cancelRequested{false};
    std::atomic<std::size_t> _undeliveredBytes{0};  // handed to the callback queue, not yet taken by the delegate
};

}  // namespace net
