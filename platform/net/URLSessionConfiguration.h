#pragma once
// How a URL session treats its requests.
#include <cstddef>
#include <memory>

#include "platform/net/CookieStore.h"
#include "platform/net/HTTPHeaders.h"

namespace net {

struct URLSessionConfiguration {
    static URLSessionConfiguration defaultSessionConfiguration() { return {}; }

    // The cookies every request carries and every answer stores; nullptr for none.
    std::shared_ptr<CookieStore> HTTPCookieStorage = CookieStore::shared();
    bool HTTPShouldSetCookies = true;
    // Fields every request carries unless it sets them itself.
    HTTPHeaders HTTPAdditionalHeaders;
    // How many bytes of a streaming task may wait for the delegate on the callback queue. Beyond that the session's
    // worker stops reading until the delegate has caught up (TCP then slows the senders down); nothing is dropped.
    std::size_t maximumUndeliveredBytesPerTask = 16 * 1024 * 1024;
    // The largest body an ordinary task takes unless its request sets its own bound (URLRequest::maximumBodyLength):
    // a longer answer ends the task with NSURLErrorDataLengthExceedsMaximum and a log line, and is not kept.
    std::size_t maximumBodyLength = 64 * 1024 * 1024;
    // At most this many redirects are followed for a request that asks for it.
    int maximumRedirects = 16;
};

}  // namespace net
