#pragma once
// The head of an HTTP answer: its address, status and header fields.
//
// A value type, safe to share between threads.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/HTTPHeaders.h"
#include "platform/net/URL.h"

namespace net {

class HTTPURLResponse {
public:
    HTTPURLResponse(URL url, long statusCode, HTTPHeaders headers)
        : _url(std::move(url)), _statusCode(statusCode), _headers(std::move(headers)) {}

    const URL& url() const { return _url; }
    long statusCode() const { return _statusCode; }
    const HTTPHeaders& allHeaderFields() const { return _headers; }
    std::optional<std::string> valueForHTTPHeaderField(const std::string& field) const { return _headers.value(field); }

    // The "Content-Type" without its parameters, in lower case ("text/xml"); nullopt without one.
    std::optional<std::string> MIMEType() const;
    // The "charset" parameter of the "Content-Type", if any.
    std::optional<std::string> textEncodingName() const;
    // The "Content-Length", or -1 when the answer does not give one.
    std::int64_t expectedContentLength() const;

private:
    URL _url;
    long _statusCode;
    HTTPHeaders _headers;
};

}  // namespace net
