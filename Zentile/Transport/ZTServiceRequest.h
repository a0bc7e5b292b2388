#pragma once
// A one-shot HTTP request beside the session's channels. Its XML body always names the session: the subclass's
// own element (or an element with an empty name) with a child "connectionUrl" holding connectionURL.
//
// Sent at once through the shared URL session (queueServiceRequest, or a web client's queueRequest); nothing is
// retried, queued or ordered. The completion runs once, on the shared session's callback queue (not the main
// thread): a transport error; an HTTP status outside 200-299 as ZTFrameworkErrorDomain with the status as code
// ("HTTP Code Invalid"); otherwise the answer's body parsed as XML (nullptr without a body, or when the body is not
// UTF-8 or not XML) and no error. The request stays alive until its completion has run.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Zentile/Transport/ZTAuthorizationInfo.h"
#include "Zentile/Transport/ZTHTTPRequest.h"
#include "Zentile/Xml/ZTXmlElement.h"
#include "platform/base/Exception.h"
#include "platform/base/Object.h"
#include "platform/net/URL.h"

namespace zentile {

// What a service request's subclass adopts: its own XML element for the body.
class ZTServiceRequestProtocol {
public:
    virtual ~ZTServiceRequestProtocol() = default;
    virtual ZTXmlElement::Ref body() = 0;
};

enum ZTServiceRequestMethod : std::int64_t {
    ZTServiceRequestMethodGET = 0,
    ZTServiceRequestMethodPOST = 1,
    ZTServiceRequestMethodDELETE = 2,
};

class ZTServiceRequest : public base::Object, public ZTServiceRequestProtocol {
public:
    using Completion = std::function<void(const ZTXmlElement::Ref& element, const std::optional<base::Error>& error)>;

    static std::shared_ptr<ZTServiceRequest> create(std::string path, std::int64_t requestMethod, Completion completion);

    // The request to send, or nullptr when the addresses do not make a URL.
    std::shared_ptr<ZTHTTPRequest> generateServiceRequestRequest();
    void queueServiceRequest();

    // "scheme://host:port" of the base address (the port always written: the base's own, else 443 for https and 80
    // otherwise) followed by the path and query of path, which may be a whole address or a path with a query.
    static std::optional<net::URL> serviceRequestURL(const std::string& baseAddress, const std::string& path);
    // "GET", "POST", "DELETE" for 0, 1, 2; nullopt otherwise.
    static std::optional<std::string> stringForRequestMethod(std::int64_t method);
    static base::Error errorForStatusCode(long statusCode);

    // This class has no body of its own.
    ZTXmlElement::Ref body() override { return nullptr; }
    ZTXmlElement::Ref completeBody();

    const std::string& requestPath() const { return _requestPath; }
    void setRequestPath(std::string path) { _requestPath = std::move(path); }
    const std::string& baseAddress() const { return _baseAddress; }
    void setBaseAddress(std::string address) { _baseAddress = std::move(address); }
    const std::shared_ptr<ZTAuthorizationInfo>& authorizationInfo() const { return _authorizationInfo; }
    void setAuthorizationInfo(std::shared_ptr<ZTAuthorizationInfo> info) { _authorizationInfo = std::move(info); }
    const std::string& connectionURL() const { return _connectionURL; }
    void setConnectionURL(std::string url) { _connectionURL = std::move(url); }
    std::int64_t requestMethod() const { return _requestMethod; }
    void setRequestMethod(std::int64_t method) { _requestMethod = method; }
    const Completion& serviceRequestCompletion() const { return _serviceRequestCompletion; }
    void setServiceRequestCompletion(Completion completion) { _serviceRequestCompletion = std::move(completion); }

protected:
    ZTServiceRequest() = default;
    void initWithPath(std::string path, std::int64_t requestMethod, Completion completion);

private:
    std::string _requestPath;
    std::string _baseAddress;
    std::shared_ptr<ZTAuthorizationInfo> _authorizationInfo;
    std::string _connectionURL;
    std::int64_t _requestMethod = ZTServiceRequestMethodGET;
    Completion _serviceRequestCompletion;
};

}  // namespace zentile
