#pragma once
// Addresses that a server's list documents (or a launch address) name for the client to fetch next: a study's or
// folder's series list, a document's thumbnail, a report. Such an address is taken only when it is an http or
// https address on the session server's origin (scheme, host and port), so a document can never send the client,
// with the session's cookies, to another host or to a local file. A relative address is resolved against the
// server. Anything else is logged (without the address, which may carry patient data) and refused.
//
// Pure functions; main thread (the log line is the application logger's).
#include <optional>
#include <string>

#include "platform/net/URL.h"

namespace orvix {

// The address the text names (absolute, with an unencoded query repaired as URLFromUnencodedString does, or
// relative to the server), when it is on the server's origin; none otherwise, and none without a server. `what`
// names the address in the log line ("Thumbnail address").
std::optional<net::URL> OrvixServerGivenURL(const std::string& text, const std::optional<net::URL>& server,
                                            const char* what);

// Whether the address is http or https on the server's origin.
bool OrvixIsOnServerOrigin(const net::URL& url, const std::optional<net::URL>& server);

}  // namespace orvix
