#pragma once
// The NSURL (TOVExtension) category, the application's URL helpers: lenient parsing of launch addresses, the authority,
// and the cookies that the process-wide cookie store holds for a URL. Safe on any thread (the cookie store is).
#include <optional>
#include <string>

#include "platform/net/URL.h"

namespace orvix {

// The URL of the text when it parses; otherwise the text before its first "?", a "?", and the text after its last
// "?" with every character outside the query-allowed set percent-encoded. nullopt stands for the empty URL: the
// text had no "?", or the repaired text does not parse either.
std::optional<net::URL> URLFromUnencodedString(const std::string& string);

// "host:port" when the URL names a port, else the host.
std::string tovAuthority(const net::URL& url);
// "scheme://authority".
std::optional<net::URL> tovURLByDeletingPath(const net::URL& url);
// Deletes from the shared cookie store every cookie that it would send to the URL.
void tovClearCookies(const net::URL& url);
// The value of the "JSESSIONID" cookie at path "/" that the shared cookie store holds for the URL. When it holds
// exactly two cookies for the URL, a domain cookie (one that also goes to subdomains) is preferred.
std::optional<std::string> tovJSessionID(const net::URL& url);

}  // namespace orvix
