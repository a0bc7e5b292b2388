/*
 * Creates URL requests that carry their authorization header from the start. The constructor only
 * passes the URL to the platform's request; initWithURL then sets the redirect behaviour and lets
 * the authorization write its header.
 */
#include "Zentile/Transport/ZTHTTPRequest.h"

namespace zentile {

ZTHTTPRequest::ZTHTTPRequest(const net::URL& url) : net::URLRequest(url) {}

std::shared_ptr<ZTHTTPRequest> ZTHTTPRequest::create(const net::URL& url,
                                                     std::shared_ptr<ZTAuthorizationInfo> authorizationInfo) {
    auto request = std::shared_ptr<ZTHTTPRequest>(new ZTHTTPRequest(url));
    request->initWithURL(std::move(authorizationInfo));
    return request;
}

std::shared_ptr<ZTHTTPRequest> ZTHTTPRequest::requestWithURLString(const std::string& address,
                                                                   std::shared_ptr<ZTAuthorizationInfo> authorizationInfo) {
    auto url = net::URL::parse(address);
    // Callers must check for nullptr, since no request is created for an invalid address.
    if (!url) return nullptr;
    return create(*url, std::move(authorizationInfo));
}

void ZTHTTPRequest::initWithURL(std::shared_ptr<ZTAuthorizationInfo> authorizationInfo) {
    _followRedirects = true;
    _useFullPath = false;
    setFollowsRedirects(true);
    _authorizationInfo = std::move(authorizationInfo);
    // Runs only here: setAuthorizationInfo stores a new object but leaves the header fields as
    // they are.
    if (_authorizationInfo) _authorizationInfo->setAuthorizationHeader(*this);
}

void ZTHTTPRequest::setFollowRedirects(bool follow) {
    _followRedirects = follow;
    // The base class has its own flag, and both must change together or the getter would disagree
    // with it.
    setFollowsRedirects(follow);
}

std::string ZTHTTPRequest::description() const {
    // Without the query and header fields: they may carry tokens.
    return "<ZTHTTPRequest: " + HTTPMethod() + " " + (url() ? url()->stringWithoutQuery() : std::string("(null)")) + ">";
}

}  // namespace zentile
