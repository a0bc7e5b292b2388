#pragma once
// Small helpers of the framework's HTTP code (class operations only).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"

namespace zentile {

class ZTHTTPRequest;

class ZTHTTPClient : public base::Object {
public:
    // The URL's port when it has a non-zero one, else 443 for https, else 80.
    static std::uint16_t defaultPortWithURL(const net::URL& url);
    static std::uint16_t defaultPortWithRequest(const ZTHTTPRequest& request);
    // The scheme is https, in any letter case.
    static bool isSecureURL(const net::URL& url);
    // The bytes as UTF-8 text; nullopt when they are not valid UTF-8.
    static std::optional<std::string> stringFromData(const base::Data& data);
    // "Connected" for 0, "Disconnected" for 1, "Unknown status" otherwise.
    static std::string connectionStatusString(unsigned long status);

private:
    ZTHTTPClient() = default;
};

}  // namespace zentile
