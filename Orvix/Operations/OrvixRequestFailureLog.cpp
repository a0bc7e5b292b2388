/*
 * Turns a failed HTTP result into one readable log line, and tells the caller whether there was a
 * failure to log.
 */
#include "Orvix/Operations/OrvixRequestFailureLog.h"

#include "Orvix/Logging/Logger.h"

namespace orvix {

std::optional<std::string> orvixRequestFailureLine(const std::string& what, const std::optional<net::URL>& url,
                                                   const net::HTTPResult& result) {
    const long status = result.statusCode();
    // An answer such as 404 is a failure even when the transfer itself succeeded.
    if (result.succeeded() && status < 400) return std::nullopt;
    const std::string address = url ? url->origin() + url->path() : std::string("(no address)");
    std::string reason;
    if (result.error && !result.error->localizedDescription.empty()) reason = result.error->localizedDescription;
    else if (result.error) reason = result.error->domain + " " + std::to_string(result.error->code);
    std::string line = what + " failed: " + address + " (";
    if (!reason.empty()) line += reason + ", ";
    line += status > 0 ? "HTTP status " + std::to_string(status) : std::string("no answer");
    return line + ")";
}

bool logOrvixRequestFailure(const std::string& what, const std::optional<net::URL>& url, const net::HTTPResult& result) {
    auto line = orvixRequestFailureLine(what, url, result);
    if (!line) return false;
    Logger::logError(*line);
    return true;
}

}  // namespace orvix
