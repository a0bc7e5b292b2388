#pragma once
// What a session does with a redirect answer to a request that asked to follow redirects.
#include <optional>
#include <string>

#include "platform/base/Exception.h"
#include "platform/net/HTTPClientTask.h"
#include "platform/net/URLRequest.h"

namespace net {

struct RedirectDecision {
    enum class Kind {
        Deliver,  // not a redirect to follow: the answer is the final one
        Follow,   // send next
        Refuse,   // fail the task with error
    };
    Kind kind = Kind::Deliver;
    URLRequest next;
    std::optional<base::Error> error;
};

// Follows 301, 302, 303, 307 and 308 with a "Location" that resolves to an http or https address. 303 (and 301 or
// 302 after a POST) continue as a GET without body. Refused: https to http, and more than maximumRedirects hops.
// A hop to another origin drops the "Authorization" and "Cookie" fields the request carries.
RedirectDecision decideRedirect(const URLRequest& current, long status, const std::optional<std::string>& location,
                                int redirectsSoFar, int maximumRedirects);

bool isRedirectStatus(long status);

// A hook for net::HTTPClient that keeps every hop on the origin (scheme, host and port) of the request as it was
// first made: a redirect elsewhere is not followed, so its answer is the final one and the request fails as any
// answer that is not a success does. For requests whose address or query carries what must not reach another host.
HTTPRedirectHook sameOriginRedirectHook();

}  // namespace net
