#pragma once
// One request of the HTTP client, across the redirects the client follows for it. Made running; cancel() ends
// it with NSURLErrorCancelled (its completion still runs, with that error).
//
// Thread-safe: its accessors and cancel() may be used from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/Object.h"
#include "platform/net/HTTPResponseHandling.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSessionTask.h"

namespace net {

class HTTPClient;

// Decides one redirect hop: given the request as the caller first made it, the redirecting answer and the
// request the client would send next, it answers that request (possibly changed), or nullopt to refuse the hop,
// which makes the redirecting answer the final one. Runs on the client's callback queue, never on the main thread.
using HTTPRedirectHook = std::function<std::optional<URLRequest>(const URLRequest& original,
                                                                 const HTTPURLResponse& redirect,
                                                                 const URLRequest& proposed)>;
using HTTPCompletion = std::function<void(const HTTPResult& result)>;

class HTTPClientTask : public base::Object {
public:
    std::uint64_t taskIdentifier() const { return _identifier; }
    // The request as the caller made it.
    const URLRequest& originalRequest() const { return _originalRequest; }
    // The request of the current (or last) hop.
    URLRequest currentRequest() const;
    // Redirects followed so far.
    int redirectCount() const;
    bool isFinished() const;

    void cancel();

    std::string description() const override;

private:
    friend class HTTPClient;
    HTTPClientTask(std::uint64_t identifier, URLRequest request, HTTPResponseHandling handling, HTTPRedirectHook hook,
                   HTTPCompletion completion);

    const std::uint64_t _identifier;
    const URLRequest _originalRequest;
    const HTTPResponseHandling _handling;
    const HTTPRedirectHook _redirectHook;

    mutable std::mutex _lock;
    URLRequest _currentRequest;
    std::shared_ptr<URLSessionTask> _hop;
    HTTPCompletion _completion;  // moved out when the request finishes
    int _redirects = 0;
    bool _cancelled = false;
    bool _finished = false;
};

}  // namespace net
