#pragma once
// What a URL session tells its delegate, one call at a time on the session's callback queue, in this order per
// task: didReceiveResponse once the final answer's head is complete, didReceiveData for each chunk of its body,
// didCompleteWithError last. didBecomeInvalidWithError comes after every task ended, once the session was
// invalidated. Every operation is optional. Tasks made with a completion handler report only to their handler.
#include <cstddef>
#include <optional>

#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/net/HTTPURLResponse.h"

namespace net {

class URLSession;
class URLSessionTask;

class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;

    // The answer goes on in every case (the session never waits for a decision).
    virtual void didReceiveResponse(URLSession&, URLSessionTask&, const HTTPURLResponse&) {}
    virtual void didReceiveData(URLSession&, URLSessionTask&, const base::Data&) {}
    virtual void didCompleteWithError(URLSession&, URLSessionTask&, const std::optional<base::Error>&) {}
    virtual void didBecomeInvalidWithError(URLSession&, const std::optional<base::Error>&) {}
};

// What takes a streaming task's answer where it arrives, on the session's worker thread, instead of the delegate's
// didReceiveResponse and didReceiveData on the callback queue: there is then no hand-over per chunk and no copy of
// it. The calls come one at a time, in order, from the thread that runs the transfer; the bytes are libcurl's
// buffer, valid during the call only (at most 16 KiB, split anywhere). A call must not wait for the session's
// callback queue or for a thread that waits for the session. The task's end still goes to the delegate.
class URLSessionStreamReceiver {
public:
    virtual ~URLSessionStreamReceiver() = default;

    virtual void streamDidReceiveResponse(URLSessionTask&, const HTTPURLResponse&) {}
    virtual void streamDidReceiveBytes(URLSessionTask&, const char* bytes, std::size_t length) = 0;
};

}  // namespace net
