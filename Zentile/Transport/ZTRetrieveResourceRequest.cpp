/*
 * Downloads one resource per retrieveResource call and maps the outcome to an object or an error.
 * The stored authorization is read when each request is built, so a changed one applies from the
 * next call on. The callback does not refer to this object, which may therefore be released while
 * a fetch is running.
 */
#include "Zentile/Transport/ZTRetrieveResourceRequest.h"

#include "Zentile/Transport/ZTHTTPRequest.h"
#include "Zentile/Transport/ZTServiceRequest.h"
#include "platform/net/URLSession.h"

namespace zentile {

std::shared_ptr<ZTRetrieveResourceRequest> ZTRetrieveResourceRequest::create(
    std::optional<net::URL> sessionURL, std::string sessionID, std::shared_ptr<ZTAuthorizationInfo> authorizationInfo) {
    auto request = std::shared_ptr<ZTRetrieveResourceRequest>(new ZTRetrieveResourceRequest());
    request->_sessionURL = std::move(sessionURL);
    request->_sessionID = std::move(sessionID);
    request->_authorizationInfo = std::move(authorizationInfo);
    return request;
}

std::shared_ptr<ZTRetrieveResourceRequest> ZTRetrieveResourceRequest::createWithSessionURLString(
    const std::string& sessionURL, std::string sessionID, std::shared_ptr<ZTAuthorizationInfo> authorizationInfo) {
    // An address that does not parse still gives a request, with sessionURL left empty.
    return create(net::URL::parse(sessionURL), std::move(sessionID), std::move(authorizationInfo));
}

base::Error ZTRetrieveResourceRequest::errorForStatusCode(long statusCode) {
    return ZTServiceRequest::errorForStatusCode(statusCode);
}

void ZTRetrieveResourceRequest::retrieveResource(const net::URL& resourceURL, Completion completion) {
    auto request = ZTHTTPRequest::create(resourceURL, _authorizationInfo);
    auto task = net::URLSession::shared()->dataTask(
        *request, [completion = std::move(completion)](const base::Data& data,
                                                       const std::optional<net::HTTPURLResponse>& response,
                                                       const std::optional<base::Error>& error) {
            if (!completion) return;
            if (error) {
                // A transport error takes precedence, and the status is not looked at.
                completion(nullptr, error);
                return;
            }
            // A missing response counts as status 0, which fails the range check below; response
            // can therefore be dereferenced for its MIME type further down.
            long status = response ? response->statusCode() : 0;
            if (status < 200 || status > 299) {
                completion(nullptr, errorForStatusCode(status));
                // A status such as 304 or 404 ends here, and the bytes received with it are
                // dropped.
                return;
            }
            completion(ZTBinaryObject::create(data, response->MIMEType()), std::nullopt);
        });
    task->resume();
}

}  // namespace zentile
