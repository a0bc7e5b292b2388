#pragma once
// How the HTTP client checks and decodes an answer before its completion sees it.
//
// Safe on any thread (the client runs them off the main thread, so decoding never stalls it).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Data.h"
#include "platform/base/Object.h"
#include "platform/net/HTTPResult.h"

namespace net {

enum class HTTPResponseHandling {
    Raw,         // the answer as it came, whatever its status
    RawChecked,  // the status must be 2xx
    JSON,        // 2xx, a content type the "Accept" field admits, and a body that is JSON (or empty)
    Image,       // 2xx and a body the installed picture decoder takes, decoded into result.image
};

// Turns a picture's bytes into the picture, on any thread; null when they are no picture it can read. Pictures are
// the UI layer's: the platform's composition (ui/PlatformComposition.h), which every program calls at its start,
// sets its decoder (JPEG and PNG into a ui::Image); without one, every Image answer fails to decode.
using HTTPImageDecoder = std::shared_ptr<base::Object> (*)(const base::Data& body);
void setHTTPImageDecoder(HTTPImageDecoder decoder);

// Whether a media type ("application/json", parameters allowed) is admitted by an "Accept" field value
// ("application/json, text/*;q=0.5"). Ranges with q=0 admit nothing; a missing field admits everything.
bool acceptAdmits(const std::optional<std::string>& accept, std::string_view mediaType);

// Checks and decodes result (which carries an answer and its body) as the handling asks; on failure sets
// result.error to an HTTPClientErrorDomain error. accept is the request's "Accept" field.
void applyResponseHandling(HTTPResult& result, HTTPResponseHandling handling, const std::optional<std::string>& accept);

base::Error httpClientError(HTTPClientErrorCode code, long statusCode);

}  // namespace net
