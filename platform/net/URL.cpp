#include "net/URL.h"
#include "net/HTTPHeaders.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "net/Curl.h"

namespace net {

namespace {

struct HandleDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using Handle = std::unique_ptr<CURLU, HandleDeleter>;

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
    URL url;
    auto absolute = part(h, CURLUPART_URL);
    auto scheme = part(h, CURLUPART_SCHEME);
    if (!absolute || !scheme) return std::nullopt;
    url._absolute = *absolute;
    url._scheme = lowercased(*scheme);
    url._host = lowercased(part(h, CURLUPART_HOST).value_or(""));
    if (auto port = part(h, CURLUPART_PORT)) url._port = std::stoi(*port);
    url._path = part(h, CURLUPART_PATH).value_or("/");
    if (url._path.empty()) url._path = "/";
    url._query = part(h, CURLUPART_QUERY);
    url._fragment = part(h, CURLUPART_FRAGMENT);
    url._hasCredentials = part(h, CURLUPART_USER).has_value() || part(h, CURLUPART_PASSWORD).has_value();
    return url;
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
    if (curl_url_set(h.get(), CURLUPART_URL, base._absolute.c_str(), kSetFlags) != CURLUE_OK) return std::nullopt;
    std::string s(reference);
    // Setting a URL on a handle that holds one resolves it as a relative reference.
    if (curl_url_set(h.get(), CURLUPART_URL, s.c_str(), kSetFlags) != CURLUE_OK) return std::nullopt;
    return fromHandle(h.get());
}

int URL::effectivePort() const {
    if (_port) return *_port;
    if (_scheme == "http") return 80;
    if (_scheme == "https") return 443;
    return -1;
}

std::string URL::origin() const {
    std::string s = _scheme + "://" + _host;
    int defaultPort = _scheme == "http" ? 80 : _scheme == "https" ? 443 : -1;
    if (_port && *_port != defaultPort) s += ":" + std::to_string(*_port);
    return s;
}

bool URL::isSameOrigin(const URL& other) const {
    return _scheme == other._scheme && _host == other._host && effectivePort() == other.effectivePort();
}

std::string URL::stringWithoutQuery() const {
    std::string s = _scheme + "://" + _host;
    if (_port) s += ":" + std::to_string(*_port);
    return s + _path;
}

std::string URL::pathAndQuery() const { return _query ? _path + "?" + *_query : _path; }

}  // namespace net
