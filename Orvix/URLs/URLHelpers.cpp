/*
 * Parses and takes apart URLs, and works on the shared store's cookies for them.
 * tovURLByDeletingPath builds on tovAuthority, while the cookie functions both start from the
 * cookies that the store matches to the URL.
 */
#include "Orvix/URLs/URLHelpers.h"

#include "platform/net/CookieStore.h"
#include "platform/net/PercentEncoding.h"

namespace orvix {

std::optional<net::URL> URLFromUnencodedString(const std::string& string) {
    if (auto url = net::URL::parse(string)) return url;
    std::size_t first = string.find('?');
    if (first == std::string::npos) return std::nullopt;
    std::size_t last = string.rfind('?');
    // For "a?b?c d" the result is "a?c%20d": the part between the first and the last "?" is
    // dropped. With a single "?" both positions are the same and nothing is lost. A "%" is encoded
    // as well, so "%20" in this part becomes "%2520".
    std::string_view query = std::string_view(string).substr(last + 1);
    std::string repaired = string.substr(0, first) + "?" + net::addingPercentEncoding(query, net::isURLQueryAllowed);
    return net::URL::parse(repaired);
}

std::string tovAuthority(const net::URL& url) {
    if (url.port()) return url.host() + ":" + std::to_string(*url.port());
    return url.host();
}

std::optional<net::URL> tovURLByDeletingPath(const net::URL& url) {
    return net::URL::parse(url.scheme() + "://" + tovAuthority(url));
}

void tovClearCookies(const net::URL& url) {
    auto store = net::CookieStore::shared();
    for (const auto& cookie : store->cookiesForURL(url)) store->deleteCookie(cookie);
}

std::optional<std::string> tovJSessionID(const net::URL& url) {
    auto cookies = net::CookieStore::shared()->cookiesForURL(url);
    auto isSessionCookie = [](const net::Cookie& cookie) { return cookie.name == "JSESSIONID" && cookie.path == "/"; };
    // The platform writes a domain cookie's domain with a leading "."; ours keeps the flag instead.
    if (cookies.size() == 2) {
        // If neither of the two is a session cookie for the whole domain, control falls through to
        // the loop below, which takes the first session cookie of either kind.
        for (const auto& cookie : cookies)
            if (isSessionCookie(cookie) && !cookie.hostOnly) return cookie.value;
    }
    for (const auto& cookie : cookies)
        if (isSessionCookie(cookie)) return cookie.value;
    return std::nullopt;
}

}  // namespace orvix
