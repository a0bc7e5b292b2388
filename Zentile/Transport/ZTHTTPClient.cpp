/*
 * Stateless helpers that choose a port, test for https, decode text and name a connection status.
 */
#include "Zentile/Transport/ZTHTTPClient.h"

#include "Zentile/Mime/ZTMimeSupport.h"
#include "Zentile/Transport/ZTHTTPRequest.h"

namespace zentile {

std::uint16_t ZTHTTPClient::defaultPortWithURL(const net::URL& url) {
    // A port of 0 counts as absent, so an https URL with port 0 yields 443.
    if (url.port() && *url.port() > 0) return static_cast<std::uint16_t>(*url.port());
    return isSecureURL(url) ? 443 : 80;
}

std::uint16_t ZTHTTPClient::defaultPortWithRequest(const ZTHTTPRequest& request) {
    // A request without a URL falls back to the plain HTTP port.
    return request.url() ? defaultPortWithURL(*request.url()) : 80;
}

bool ZTHTTPClient::isSecureURL(const net::URL& url) { return url.scheme() == "https"; }  // scheme() is lower case

std::optional<std::string> ZTHTTPClient::stringFromData(const base::Data& data) {
    // Checked before converting, so callers get no text at all instead of damaged text.
    if (!zt::mime::isValidUtf8(data.view())) return std::nullopt;
    return data.toString();
}

std::string ZTHTTPClient::connectionStatusString(unsigned long status) {
    switch (status) {
        case 0: return "Connected";
        case 1: return "Disconnected";
        default: return "Unknown status";
    }
}

}  // namespace zentile
