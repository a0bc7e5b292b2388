#pragma once
// A parsed absolute URL (libcurl's URL API does the parsing and the resolution of relative references).
//
// A value type: cheap to copy (the parsed parts are shared, never changed), immutable, safe to share between
// threads. Schemes and hosts compare without regard to letter case; absoluteString() is the normalised form
// libcurl writes back (an empty path becomes "/").
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace net {

class URL {
public:
    // An absolute URL, or nullopt when the text is not one (blanks, no scheme, a bad port, ...).
    static std::optional<URL> parse(std::string_view text);
    // A reference resolved against a base URL, as a browser resolves a link or a "Location" header.
    static std::optional<URL> parse(std::string_view reference, const URL& base);
    static std::optional<URL> fromValue(const base::URLValue& value) { return parse(value.absoluteString); }

    const std::string& absoluteString() const { return _parts->absolute; }
    // Lower case.
    const std::string& scheme() const { return _parts->scheme; }
    // Lower case; IPv6 addresses keep their brackets.
    const std::string& host() const { return _parts->host; }
    // The port written in the URL, if any.
    std::optional<int> port() const { return _parts->port; }
    // The written port, else the scheme's default (80 for http, 443 for https), else -1.
    int effectivePort() const;
    // The path as written (percent-encoding kept); "/" when the URL has none.
    const std::string& path() const { return _parts->path; }
    const std::optional<std::string>& query() const { return _parts->query; }
    const std::optional<std::string>& fragment() const { return _parts->fragment; }
    bool hasCredentials() const { return _parts->hasCredentials; }

    // "scheme://host" with ":port" when the port is not the scheme's default.
    std::string origin() const;
    bool isSameOrigin(const URL& other) const;
    bool isSecure() const { return scheme() == "https"; }
    bool isHTTP() const { return scheme() == "http" || scheme() == "https"; }
    // The address without query and fragment: what may be logged of a URL.
    std::string stringWithoutQuery() const;
    // Path and query, as a request line carries them.
    std::string pathAndQuery() const;

    base::URLValue value() const { return {absoluteString()}; }
    bool operator==(const URL& other) const {
        return _parts == other._parts || absoluteString() == other.absoluteString();
    }

private:
    struct Parts {
        std::string absolute;
        std::string scheme;
        std::string host;
        std::optional<int> port;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
        bool hasCredentials = false;
    };

    explicit URL(std::shared_ptr<const Parts> parts) : _parts(std::move(parts)) {}
    static std::optional<URL> fromHandle(void* handle);

    std::shared_ptr<const Parts> _parts;  // never null
};

}  // namespace net
