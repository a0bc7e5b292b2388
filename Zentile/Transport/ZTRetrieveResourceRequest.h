#pragma once
// Fetches a stored resource with the session's authorization, through the shared URL session ("GET"). The
// completion runs on that session's callback queue: the bytes and MIME type for a status from 200 to 299, else
// nullptr and the transport error or the status as a ZTFrameworkErrorDomain error.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Transport/ZTAuthorizationInfo.h"
#include "Zentile/Transport/ZTBinaryObject.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"

namespace zentile {

class ZTRetrieveResourceRequest : public base::Object {
public:
    using Completion =
        std::function<void(const std::shared_ptr<ZTBinaryObject>& object, const std::optional<base::Error>& error)>;

    // The session address and identifier are kept for the caller; they do not change the request.
    static std::shared_ptr<ZTRetrieveResourceRequest> create(std::optional<net::URL> sessionURL, std::string sessionID,
                                                             std::shared_ptr<ZTAuthorizationInfo> authorizationInfo);
    static std::shared_ptr<ZTRetrieveResourceRequest> createWithSessionURLString(
        const std::string& sessionURL, std::string sessionID, std::shared_ptr<ZTAuthorizationInfo> authorizationInfo);

    void retrieveResource(const net::URL& resourceURL, Completion completion);
    static base::Error errorForStatusCode(long statusCode);

    const std::optional<net::URL>& sessionURL() const { return _sessionURL; }
    void setSessionURL(std::optional<net::URL> url) { _sessionURL = std::move(url); }
    const std::string& sessionID() const { return _sessionID; }
    void setSessionID(std::string id) { _sessionID = std::move(id); }
    const std::shared_ptr<ZTAuthorizationInfo>& authorizationInfo() const { return _authorizationInfo; }
    void setAuthorizationInfo(std::shared_ptr<ZTAuthorizationInfo> info) { _authorizationInfo = std::move(info); }

private:
    ZTRetrieveResourceRequest() = default;

    std::optional<net::URL> _sessionURL;
    std::string _sessionID;
    std::shared_ptr<ZTAuthorizationInfo> _authorizationInfo;
};

}  // namespace zentile
