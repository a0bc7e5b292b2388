#pragma once
// Address arithmetic of the session protocol: how the web client classifies the address it is given, derives the
// command, response and resource channels from a session address, reads the connection number and the query, builds
// the share-resolution address, and decides to which origins the application's credentials may travel.
//
// Everything here is a pure function of its text arguments: safe on any thread, no state, no I/O.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Value.h"

namespace zentile {

class ZTSessionAddress {
public:
    enum class Kind {
        CompleteSession,   // "app/.*/.*/.*/.*": a session address the client uses as it is
        Share,             // "/zentile/share/<36 characters>": only joinSession may use it
        SessionLocation,   // "app/.*/.*/.*": a session location the server is to confirm
        Application,       // anything else: the application address, POSTed to get a session location
    };

    // The scheme, host and port an address talks to. Hosts and schemes compare without regard to case; the port is
    // the explicit one, else the scheme's default (443 for https, 80 otherwise).
    struct Origin {
        std::string scheme;
        std::string host;
        std::uint16_t port = 0;
        bool valid = false;
        bool operator==(const Origin&) const = default;
        bool isSecure() const { return scheme == "https"; }
    };

    // The parsed chunks of an absolute address (libcurl's URL parser).
    struct Parts {
        std::string scheme;
        std::string host;
        std::uint16_t port = 0;        // explicit or default
        bool hasExplicitPort = false;
        std::string path;              // "/" at least
        std::string query;             // without "?"
    };

    static Kind classify(const std::string& address);
    // "/zentile/app/.*/.*/.*" anywhere, case-insensitive: an answer's location that names the session.
    static bool isSessionLocation(const std::string& location);
    // "/zentile/share/([0-9a-f-]{36}).*?" anywhere, case-insensitive.
    static bool isShareAddress(const std::string& address);

    // The address before its first "?", or the whole address.
    static std::string withoutQuery(const std::string& address);
    // The lower-cased address begins with "https" (a prefix test, as the session's isSecureURL is defined).
    static bool hasSecurePrefix(const std::string& address);
    // The pairs of the query (the chunk after the first "?", up to the next "?"), split at "&" and "=", names and
    // values percent-decoded; a later pair of the same name replaces the earlier one. Pairs without "=" and empty
    // names are skipped; a malformed escape is kept as it stands.
    static base::Dictionary queryParameters(const std::string& address);
    static std::string percentDecode(const std::string& text);

    // The command channel: the session address with its application segment "/app" (the one that follows
    // "zentile") turned into "/app/in". Only that segment changes, never a host path such as "/apps/..." or the
    // query.
    static std::string commandChannelAddress(const std::string& sessionAddress);
    // The response channel: the same segment turned into "/app/out".
    static std::string responseChannelAddress(const std::string& sessionAddress);
    // A stored resource: the session address without its query, the segment turned into "/app/in", then
    // "/storage/" and the identifier's text.
    static std::string resourceAddress(const std::string& sessionAddress, const std::string& identifierText);
    // Inserts the suffix ("/in", "/out") after the application segment of the address's path.
    static std::string rewriteApplicationSegment(const std::string& address, const std::string& suffix);

    // The connection number: the leading integer of the last segment matched by "/app/.*/.*/(.*)?"; -1 when the
    // address has no such segment (an empty one included).
    static std::int32_t extractConnectionId(const std::string& address);

    // The address where a share is resolved: scheme, host and explicit port of the share address, then the path
    // prefix before "zentile/share" ("/" when there is none), "zentile/share/resolveUrl/" and the share identifier
    // (everything after the address's last "/"). Nothing when the address is not a valid URL or has no "/".
    static std::optional<std::string> shareResolutionAddress(const std::string& shareAddress);

    static std::optional<Parts> parse(const std::string& address);
    static Origin origin(const std::string& address);
    // The host as written in the address (lower case), "" when it has none.
    static std::string host(const std::string& address);

    // An address as it may appear in a log line or an error text: no user information, no query or fragment
    // (they may carry a session cookie or patient data), and the share identifier and the session's own segments
    // replaced by "***".
    static std::string forLog(const std::string& address);
};

}  // namespace zentile
