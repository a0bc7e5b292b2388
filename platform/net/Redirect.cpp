/*
 * Decides what to do with an answer that may be a redirect, and builds the request for the next
 * hop. An answer that is no usable redirect returns the decision as first constructed; after that
 * come the refusals, each with its error, and last the changed copy of the current request.
 */
#include "platform/net/Redirect.h"

#include "platform/net/URLError.h"

namespace net {

bool isRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectDecision decideRedirect(const URLRequest& current, long status, const std::optional<std::string>& location,
                                int redirectsSoFar, int maximumRedirects) {
    RedirectDecision decision;
    if (!current.followsRedirects() || !isRedirectStatus(status) || !location || !current.url()) return decision;
    auto target = URL::parse(*location, *current.url());
    if (!target || !target->isHTTP()) return decision;
    // Set before the two checks so that either early return carries a refusal with its error.
    decision.kind = RedirectDecision::Kind::Refuse;
    if (current.url()->isSecure() && !target->isSecure()) {
        decision.error = urlError(NSURLErrorInsecureRedirect);
        return decision;
    }
    // With a maximum of 5, five hops are followed and the sixth is refused.
    if (redirectsSoFar >= maximumRedirects) {
        decision.error = urlError(NSURLErrorHTTPTooManyRedirects);
        return decision;
    }
    decision.kind = RedirectDecision::Kind::Follow;
    URLRequest next = current;
    const auto& method = current.HTTPMethod();
    // A 303 turns every method but HEAD into GET, while 301 and 302 do so for POST alone. With 307
    // and 308 the method and body go on unchanged.
    if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        next.setHTTPMethod("GET");
        next.setHTTPBody({});
        // These fields describe the body that was just dropped.
        next.setValue(std::nullopt, "Content-Type");
        next.setValue(std::nullopt, "Content-Length");
    }
    // Credentials meant for one origin must not reach another.
    if (!target->isSameOrigin(*current.url())) {
        next.setValue(std::nullopt, "Authorization");
        next.setValue(std::nullopt, "Cookie");
    }
    next.setURL(*target);
    decision.next = std::move(next);
    return decision;
}

HTTPRedirectHook sameOriginRedirectHook() {
    return [](const URLRequest& original, const HTTPURLResponse&, const URLRequest& proposed) -> std::optional<URLRequest> {
        // Compares with the first request, not the previous hop, so a chain cannot leave the
        // origin step by step.
        if (!original.url() || !proposed.url() || !proposed.url()->isSameOrigin(*original.url())) return std::nullopt;
        return proposed;
    };
}

}  // namespace net
