#pragma once
// An HTTP redirect (301, 302, 303, 307, 308) answering one of the session's acquisition posts: where the post goes
// next, and with what.
//
// The method and body follow the platform's rules: 307 and 308 keep them, 303 (and 301 or 302 after a POST)
// continue as a GET without body. A redirect from https to http is refused. The "Authorization" header goes along
// when the redirected request carried it and the session's credential scope allows the new origin (the scope is
// told of the location first, as of every location an answer names); a body (the share password of a
// resolution) never goes where the authorization may not. Counting redirects against the session's budget is the
// caller's.
//
// A pure function of its arguments besides the scope it notes the location in; safe on any thread.
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Session/ZTCredentialScope.h"
#include "platform/base/Exception.h"
#include "platform/net/URLRequest.h"

namespace zentile {

class ZTAuthorizationInfo;
class ZTHTTPRequest;

class ZTAcquisitionRedirect {
public:
    struct Outcome {
        enum class Kind {
            NotARedirect,  // not a status that is followed, or no usable "Location": the answer stands as it is
            Follow,        // send `next`
            Refuse,        // the acquisition fails with `error`
        };
        Kind kind = Kind::NotARedirect;
        std::shared_ptr<ZTHTTPRequest> next;
        std::optional<base::Error> error;
    };

    static Outcome follow(const net::URLRequest& answered, long status, const std::optional<std::string>& location,
                          ZTCredentialScope& scope, const std::shared_ptr<ZTAuthorizationInfo>& authorization);
};

}  // namespace zentile
