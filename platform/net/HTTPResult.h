#pragma once
// What the HTTP client hands a completion: the final answer after the redirects it followed, its body, and what
// went wrong, if anything.
//
// A value type. Transport errors (no answer, a broken connection, a refused or insecure redirect, a cancelled
// request) are errors of NSURLErrorDomain; an answer that arrived but failed the request's checks (its status,
// its content type, its decoding) is an error of HTTPClientErrorDomain and keeps the answer and its body.
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"

namespace net {

inline constexpr const char* HTTPClientErrorDomain = "net.HTTPClient";
// The status code of the answer behind an HTTPClientErrorDomain error, an integer in its user info.
inline constexpr const char* kHTTPStatusCodeKey = "StatusCode";

enum HTTPClientErrorCode : long long {
    HTTPClientErrorUnacceptableStatusCode = 1,   // outside 200-299
    HTTPClientErrorUnacceptableContentType = 2,  // not one the request's "Accept" field admits
    HTTPClientErrorCannotDecodeContent = 3,      // not JSON, or not a picture
};

struct HTTPResult {
    // The final answer's head: its URL (after redirects), status and header fields. Absent when none arrived.
    std::optional<HTTPURLResponse> response;
    // The final answer's body. Absent when no complete answer arrived; empty when the answer had no bytes.
    std::optional<base::Data> body;
    std::optional<base::Error> error;
    // Set by the JSON handling when the body decoded (an empty body decodes to nothing, without an error).
    std::optional<nlohmann::ordered_json> json;
    // Set by the image handling: the picture the installed decoder made (a ui::Image).
    std::shared_ptr<base::Object> image;

    bool succeeded() const { return !error; }
    // No usable answer: the error is a transport error.
    bool isTransportError() const { return error && error->domain == NSURLErrorDomain; }
    // 0 without an answer.
    long statusCode() const { return response ? response->statusCode() : 0; }
};

}  // namespace net
