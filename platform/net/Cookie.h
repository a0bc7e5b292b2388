#pragma once
// One HTTP cookie and the rules of RFC 6265 that decide where it goes.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"
#include "platform/net/URL.h"

namespace net {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, without a leading dot
    std::string path;
    std::optional<base::Date> expiresDate;  // nullopt: a session cookie
    bool secure = false;
    bool httpOnly = false;
    bool hostOnly = true;  // sent to exactly domain, not to its subdomains
    std::optional<std::string> sameSite;
    base::Date creationDate;
    base::Date lastAccessDate;

    bool isSessionOnly() const { return !expiresDate.has_value(); }
    bool isExpired(base::Date now) const { return expiresDate && *expiresDate <= now; }
    // Whether a request to the URL carries this cookie (domain, path and Secure; expiry is the store's business).
    bool matches(const URL& url) const;
};

// The cookie a "Set-Cookie" value sent in answer to a request for url asks to store, or nullopt when the value
// must be ignored (no "=", an empty name, a Domain the request's host is not within). now fixes Max-Age.
std::optional<Cookie> parseSetCookie(std::string_view setCookie, const URL& url, base::Date now);

// RFC 6265 5.1.1: a cookie date ("Sun, 06 Nov 1994 08:49:37 GMT" and its many variants), nullopt when invalid.
std::optional<base::Date> parseCookieDate(std::string_view text);
// RFC 6265 5.1.3.
bool domainMatches(std::string_view host, std::string_view domain);
// RFC 6265 5.1.4.
bool pathMatches(std::string_view requestPath, std::string_view cookiePath);
std::string defaultCookiePath(std::string_view requestPath);

}  // namespace net
