/*
 * Keeps cookies in one vector behind one mutex and answers which of them a request carries.
 * Cookies come in from Set-Cookie values, which are parsed and checked against the accept policy,
 * or directly through setCookie; both ways end in storeLocked. Name, domain and path together
 * identify a cookie. Looking cookies up for a URL also changes the store, since it purges expired
 * entries and updates access dates.
 */
#include "platform/net/CookieStore.h"
#include "platform/net/HTTPHeaders.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Clock.h"
#include "platform/base/TextValues.h"

namespace net {

namespace {
// Removes one leading dot and lowers the case, so ".Example.com" becomes "example.com". Lookups
// compare domains exactly, so setCookie and both deletions must pass through here.
std::string normalisedDomain(std::string domain) {
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    return base::asciiLowercased(domain);
}
}  // namespace

std::shared_ptr<CookieStore> CookieStore::shared() {
    static const auto store = create();
    return store;
}

std::shared_ptr<CookieStore> CookieStore::create() { return std::shared_ptr<CookieStore>(new CookieStore()); }

CookieAcceptPolicy CookieStore::cookieAcceptPolicy() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _policy;
}

void CookieStore::setCookieAcceptPolicy(CookieAcceptPolicy policy) {
    std::lock_guard<std::mutex> guard(_lock);
    _policy = policy;
}

// The caller must hold _lock, which is not recursive. At most one cookie per name, domain and path
// stays in the vector.
void CookieStore::storeLocked(Cookie cookie) {
    auto same = std::find_if(_cookies.begin(), _cookies.end(), [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    const bool expired = cookie.isExpired(base::wallNow());
    if (same != _cookies.end()) {
        if (expired) {
            _cookies.erase(same);
            return;
        }
        // Must come before the move, which overwrites the old entry. cookiesForURL breaks ties by
        // creation date, so a renewed cookie keeps its place in the order.
        cookie.creationDate = same->creationDate;
        *same = std::move(cookie);
        return;
    }
    // An expired cookie without a namesake is dropped silently.
    if (!expired) _cookies.push_back(std::move(cookie));
}

void CookieStore::setCookiesFromResponse(const std::vector<std::string>& setCookieValues, const URL& url,
                                         const std::optional<URL>& mainDocumentURL) {
    if (setCookieValues.empty() || !url.isHTTP()) return;
    const auto now = base::wallNow();
    // Held for the whole loop, so one policy applies to all values of the answer and no reader
    // sees half of them.
    std::lock_guard<std::mutex> guard(_lock);
    if (_policy == CookieAcceptPolicy::Never) return;
    for (const auto& value : setCookieValues) {
        auto cookie = parseSetCookie(value, url, now);
        if (!cookie) continue;
        if (_policy == CookieAcceptPolicy::OnlyFromMainDocumentDomain && mainDocumentURL &&
            !domainMatches(mainDocumentURL->host(), cookie->domain))
            continue;
        storeLocked(std::move(*cookie));
    }
}

void CookieStore::setCookie(Cookie cookie) {
    cookie.domain = normalisedDomain(std::move(cookie.domain));
    std::lock_guard<std::mutex> guard(_lock);
    storeLocked(std::move(cookie));
}

std::vector<Cookie> CookieStore::cookiesForURL(const URL& url) {
    if (!url.isHTTP()) return {};
    const auto now = base::wallNow();
    std::vector<Cookie> matching;
    {
        std::lock_guard<std::mutex> guard(_lock);
        std::erase_if(_cookies, [&](const Cookie& c) { return c.isExpired(now); });
        for (auto& cookie : _cookies) {
            if (!cookie.matches(url)) continue;
            // Set before the copy is made, so the caller's copy carries the new date too.
            cookie.lastAccessDate = now;
            matching.push_back(cookie);
        }
    }
    // Sorts the copies after the lock is released: "/docs" (5 characters) goes before "/" (1).
    std::stable_sort(matching.begin(), matching.end(), [](const Cookie& a, const Cookie& b) {
        if (a.path.size() != b.path.size()) return a.path.size() > b.path.size();
        return a.creationDate < b.creationDate;
    });
    return matching;
}

std::optional<std::string> CookieStore::cookieHeaderForURL(const URL& url) {
    auto matching = cookiesForURL(url);
    if (matching.empty()) return std::nullopt;
    std::string header;
    for (const auto& cookie : matching) {
        if (!header.empty()) header += "; ";
        header += cookie.name + "=" + cookie.value;
    }
    return header;
}

std::vector<Cookie> CookieStore::cookies() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _cookies;
}

// The path is not compared, so namesakes at "/" and "/docs" both go and the answer is 2.
std::size_t CookieStore::deleteCookie(const std::string& name, const std::string& domain) {
    const auto wanted = normalisedDomain(domain);
    std::lock_guard<std::mutex> guard(_lock);
    return std::erase_if(_cookies, [&](const Cookie& c) { return c.name == name && c.domain == wanted; });
}

bool CookieStore::deleteCookie(const Cookie& cookie) {
    const auto wanted = normalisedDomain(cookie.domain);
    std::lock_guard<std::mutex> guard(_lock);
    return std::erase_if(_cookies, [&](const Cookie& c) {
               return c.name == cookie.name && c.domain == wanted && c.path == cookie.path;
           }) > 0;
}

void CookieStore::removeAllCookies() {
    std::lock_guard<std::mutex> guard(_lock);
    _cookies.clear();
}

std::string CookieStore::description() const {
    std::lock_guard<std::mutex> guard(_lock);
    return "<CookieStore: " + std::to_string(_cookies.size()) + " cookies>";
}

}  // namespace net
