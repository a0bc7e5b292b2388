/*
 * Resolves an address given as text against the session's server and accepts it only if it is a
 * web address on that server's origin. Each refusal logs a warning that names the caller's item
 * but not the address.
 */
#include "Orvix/Operations/OrvixServerGivenURL.h"

#include "Orvix/Logging/Logger.h"
#include "Orvix/URLs/URLHelpers.h"
#include "platform/net/PercentEncoding.h"

namespace orvix {

namespace {

std::optional<net::URL> resolve(const std::string& text, const net::URL& server) {
    // Tried first, so a full address keeps its own host and is then judged by the origin check.
    if (auto absolute = URLFromUnencodedString(text)) return absolute;
    if (auto relative = net::URL::parse(text, server)) return relative;
    // A relative address with an unencoded query, repaired the same way.
    const std::size_t first = text.find('?');
    if (first == std::string::npos) return std::nullopt;
    // The path ends at the first "?" and the query starts after the last: "a?q=b c" becomes
    // "a?q=b%20c".
    const std::string_view query = std::string_view(text).substr(text.rfind('?') + 1);
    return net::URL::parse(text.substr(0, first) + "?" + net::addingPercentEncoding(query, net::isURLQueryAllowed),
                           server);
}

}  // namespace

bool OrvixIsOnServerOrigin(const net::URL& url, const std::optional<net::URL>& server) {
    return server && url.isHTTP() && url.isSameOrigin(*server);
}

std::optional<net::URL> OrvixServerGivenURL(const std::string& text, const std::optional<net::URL>& server,
                                            const char* what) {
    if (!server) {
        Logger::logWarning(std::string(what) + " skipped: there is no server to resolve it against");
        return std::nullopt;
    }
    auto url = text.empty() ? std::nullopt : resolve(text, *server);
    if (!url) {
        Logger::logWarning(std::string(what) + " skipped: it is no address");
        return std::nullopt;
    }
    // Checked after resolving, because even a relative text such as "//other/x" can lead to
    // another host.
    if (!OrvixIsOnServerOrigin(*url, server)) {
        Logger::logWarning(std::string(what) + " skipped: it is not a web address on the session's server");
        return std::nullopt;
    }
    return url;
}

}  // namespace orvix
