#pragma once
// One log line for each request of an operation that failed, written whatever the verbose setting, so a person
// who sees "Unable to contact server" or a failed login finds why: "ERROR <what> failed: <address> (<error>,
// HTTP status N)". The address is the request's origin and path only: no user information, query or fragment,
// which may carry credentials or patient data. A failure is a transport error (no answer) or an answer of status
// 400 or more; redirects and answers the operation reads as a verdict are the caller's to leave out. Any thread.
#include <optional>
#include <string>

#include "platform/net/HTTPResult.h"
#include "platform/net/URL.h"

namespace orvix {

// The line, or nullopt when the result is no failure.
std::optional<std::string> orvixRequestFailureLine(const std::string& what, const std::optional<net::URL>& url,
                                                   const net::HTTPResult& result);
// Logs the line as an error; answers whether the result was a failure.
bool logOrvixRequestFailure(const std::string& what, const std::optional<net::URL>& url, const net::HTTPResult& result);

}  // namespace orvix
