#pragma once
// What a URL session tells its delegate, one call at a time on the session's callback queue, in this order per
// task: didReceiveResponse once the final answer's head is complete, didReceiveData for each chunk of its body,
// didCompleteWithError last. didBecomeInvalidWithError comes after every task ended, once the session was
// invalidated. Every operation is optional. Tasks made with a completion handler report only to their handler.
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

}  // namespace net
