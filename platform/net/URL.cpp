/*
 * Parses address text with libcurl's URL API and copies the pieces into one shared, immutable set
 * of parts. Both parse overloads load a temporary handle and end in fromHandle, where the parts
 * are filled and the scheme and host lower-cased. The handle is freed when parsing returns, so
 * comparing and printing work on the stored parts alone.
 */
#include "platform/net/URL.h"
#include "platform/net/HTTPHeaders.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/net/Curl.h"
#include "platform/base/TextValues.h"

namespace net {

namespace {

struct HandleDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using Handle = std::unique_ptr<CURLU, HandleDeleter>;

// Copies one piece out and frees libcurl's buffer; a piece the URL lacks comes back as nullopt,
// which fromHandle turns into a default or an absent field.
std::optional<std::string> part(CURLU* h, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(h, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string s(text);
    curl_free(text);
    return s;
}

// Schemes other than the ones libcurl speaks are still URLs (launch addresses, for example).
constexpr unsigned kSetFlags = CURLU_NON_SUPPORT_SCHEME;

}  // namespace

std::optional<URL> URL::fromHandle(void* handle) {
    auto* h = static_cast<CURLU*>(handle);
    auto parts = std::make_shared<Parts>();
    auto absolute = part(h, CURLUPART_URL);
    auto scheme = part(h, CURLUPART_SCHEME);
    if (!absolute || !scheme) return std::nullopt;
    parts->absolute = std::move(*absolute);
    parts->scheme = base::asciiLowercased(*scheme);
    parts->host = base::asciiLowercased(part(h, CURLUPART_HOST).value_or(""));
    // libcurl hands the port over as decimal digits, already checked to be at most 65535, so stoi
    // does not throw.
    if (auto port = part(h, CURLUPART_PORT)) parts->port = std::stoi(*port);
    parts->path = part(h, CURLUPART_PATH).value_or("/");
    if (parts->path.empty()) parts->path = "/";
    parts->query = part(h, CURLUPART_QUERY);
    parts->fragment = part(h, CURLUPART_FRAGMENT);
    parts->hasCredentials = part(h, CURLUPART_USER).has_value() || part(h, CURLUPART_PASSWORD).has_value();
    return URL(std::move(parts));
}

std::optional<URL> URL::parse(std::string_view text) {
    curlGlobalInit();
    Handle h(curl_url());
    if (!h) return std::nullopt;
    std::string s(text);
    if (curl_url_set(h.get(), CURLUPART_URL, s.c_str(), kSetFlags) != CURLUE_OK) return std::nullopt;
    return fromHandle(h.get());
}

std::optional<URL> URL::parse(std::string_view reference, const URL& base) {
    curlGlobalInit();
    Handle h(curl_url());
    if (!h) return std::nullopt;
    // The base has to go in first: with the base path "/a/b" loaded, the reference "c" resolves to
    // "/a/c".
    if (curl_url_set(h.get(), CURLUPART_URL, base.absoluteString().c_str(), kSetFlags) != CURLUE_OK) return std::nullopt;
    std::string s(reference);
    // Setting a URL on a handle that holds one resolves it as a relative reference.
    if (curl_url_set(h.get(), CURLUPART_URL, s.c_str(), kSetFlags) != CURLUE_OK) return std::nullopt;
    return fromHandle(h.get());
}

int URL::effectivePort() const {
    if (_parts->port) return *_parts->port;
    if (scheme() == "http") return 80;
    if (scheme() == "https") return 443;
    return -1;
}

std::string URL::origin() const {
    std::string s = scheme() + "://" + host();
    int defaultPort = scheme() == "http" ? 80 : scheme() == "https" ? 443 : -1;
    // https with 443 written gets no suffix, with 8443 it gets ":8443". For other schemes the
    // default is -1, so a written port stays.
    if (port() && *port() != defaultPort) s += ":" + std::to_string(*port());
    return s;
}

bool URL::isSameOrigin(const URL& other) const {
    // Effective ports are compared, so https without a port matches https with 443 written.
    return scheme() == other.scheme() && host() == other.host() && effectivePort() == other.effectivePort();
}

std::string URL::stringWithoutQuery() const {
    // Built from the parts, so a user name or password in the address is left out as well; a
    // written port stays, even the default one.
    std::string s = scheme() + "://" + host();
    if (port()) s += ":" + std::to_string(*port());
    return s + path();
}

std::string URL::pathAndQuery() const { return query() ? path() + "?" + *query() : path(); }

}  // namespace net
