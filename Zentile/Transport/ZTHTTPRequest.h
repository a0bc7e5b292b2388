#pragma once
// The platform's URL request with an authorization attached. Method, header fields and body are set as on any
// net::URLRequest; the framework adds header values to those already there (addValue), except the service
// requests' content type, which replaces any earlier one.
//
// followRedirects (on at creation) lets the URL session follow HTTP redirects itself, as the platform's session
// does for service requests and resource fetches; the session never follows https to http and drops the
// authorization when a redirect leaves the origin. Turn it off where the caller follows locations itself.
// useFullPath is kept for the caller and changes nothing.
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Transport/ZTAuthorizationInfo.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"

namespace zentile {

class ZTHTTPRequest : public base::Object, public net::URLRequest {
public:
    // initWithURL: / initWithURL:authorizationInfo: (the authorization adds its header at once).
    static std::shared_ptr<ZTHTTPRequest> create(const net::URL& url,
                                                 std::shared_ptr<ZTAuthorizationInfo> authorizationInfo = nullptr);
    static std::shared_ptr<ZTHTTPRequest> requestWithURL(const net::URL& url) { return create(url); }
    static std::shared_ptr<ZTHTTPRequest> requestWithURL(const net::URL& url,
                                                         std::shared_ptr<ZTAuthorizationInfo> authorizationInfo) {
        return create(url, std::move(authorizationInfo));
    }
    // nullptr when the text is not a valid address.
    static std::shared_ptr<ZTHTTPRequest> requestWithURLString(const std::string& address,
                                                               std::shared_ptr<ZTAuthorizationInfo> authorizationInfo = nullptr);

    bool followRedirects() const { return _followRedirects; }
    void setFollowRedirects(bool follow);
    const std::shared_ptr<ZTAuthorizationInfo>& authorizationInfo() const { return _authorizationInfo; }
    void setAuthorizationInfo(std::shared_ptr<ZTAuthorizationInfo> info) { _authorizationInfo = std::move(info); }
    bool useFullPath() const { return _useFullPath; }
    void setUseFullPath(bool useFullPath) { _useFullPath = useFullPath; }

    std::string description() const override;

private:
    explicit ZTHTTPRequest(const net::URL& url);
    void initWithURL(std::shared_ptr<ZTAuthorizationInfo> authorizationInfo);

    bool _followRedirects = true;
    std::shared_ptr<ZTAuthorizationInfo> _authorizationInfo;
    bool _useFullPath = false;
};

}  // namespace zentile
