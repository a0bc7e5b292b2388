#pragma once
// The process-wide cookie store (RFC 6265): every URL session stores the cookies of every answer here and adds
// the matching ones to its requests.
//
// Thread-safe: any thread may read and change it. Cookies are kept in memory only and never written to a log.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/net/Cookie.h"
#include "platform/net/URL.h"

namespace net {

enum class CookieAcceptPolicy {
    Always,
    Never,
    // Only cookies whose domain the request's main document is within (any cookie when the request names none).
    OnlyFromMainDocumentDomain,
};

class CookieStore : public base::Object {
public:
    static std::shared_ptr<CookieStore> shared();
    // A store of one's own (tests, a session that must not share cookies).
    static std::shared_ptr<CookieStore> create();

    CookieAcceptPolicy cookieAcceptPolicy() const;
    void setCookieAcceptPolicy(CookieAcceptPolicy policy);

    // Stores what the "Set-Cookie" values of one answer to url ask for, as the accept policy allows: new cookies
    // are added, a cookie of the same name, domain and path is replaced (keeping its creation date), and one that
    // has already expired removes its namesake.
    void setCookiesFromResponse(const std::vector<std::string>& setCookieValues, const URL& url,
                                const std::optional<URL>& mainDocumentURL = std::nullopt);
    // Stores a cookie as it is (no policy check); an expired one removes its namesake.
    void setCookie(Cookie cookie);

    // The cookies a request to url carries, longest path first, then oldest first; expired ones are dropped.
    std::vector<Cookie> cookiesForURL(const URL& url);
    // The "Cookie" field for a request to url ("a=1; b=2"), or nullopt when no cookie matches.
    std::optional<std::string> cookieHeaderForURL(const URL& url);

    std::vector<Cookie> cookies() const;
    // Removes the cookies of that name whose domain is the given one (compared without a leading dot and without
    // regard to letter case); answers how many went.
    std::size_t deleteCookie(const std::string& name, const std::string& domain);
    // Removes the stored cookie of that cookie's name, domain and path; answers whether there was one.
    bool deleteCookie(const Cookie& cookie);
    void removeAllCookies();

    // Never lists names or values: cookies stay out of logs.
    std::string description() const override;

private:
    CookieStore() = default;
    void storeLocked(Cookie cookie);

    mutable std::mutex _lock;
    std::vector<Cookie> _cookies;
    CookieAcceptPolicy _policy = CookieAcceptPolicy::Always;
};

}  // namespace net
