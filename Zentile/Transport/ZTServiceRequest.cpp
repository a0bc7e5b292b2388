/*
 * Sends an XML request to the service and hands the parsed answer to a completion.
 * queueServiceRequest builds the HTTP request from the base address, path, method, authorization
 * and body, then passes it to the shared URL session. Derived requests supply body(), to which
 * completeBody adds the connection address. All these values are read while queueing, so they must
 * be set before that call.
 */
#include "Zentile/Transport/ZTServiceRequest.h"

#include "Zentile/Transport/ZTHTTPClient.h"
#include "Zentile/Utility/ZTError.h"
#include "platform/net/URLError.h"
#include "platform/net/URLSession.h"

namespace zentile {

std::shared_ptr<ZTServiceRequest> ZTServiceRequest::create(std::string path, std::int64_t requestMethod,
                                                           Completion completion) {
    auto request = std::shared_ptr<ZTServiceRequest>(new ZTServiceRequest());
    request->initWithPath(std::move(path), requestMethod, std::move(completion));
    return request;
}

void ZTServiceRequest::initWithPath(std::string path, std::int64_t requestMethod, Completion completion) {
    _requestPath = std::move(path);
    _requestMethod = requestMethod;
    _serviceRequestCompletion = std::move(completion);
}

std::optional<std::string> ZTServiceRequest::stringForRequestMethod(std::int64_t method) {
    switch (method) {
        case ZTServiceRequestMethodGET: return "GET";
        case ZTServiceRequestMethodPOST: return "POST";
        case ZTServiceRequestMethodDELETE: return "DELETE";
        // An unknown method gives no name, so no request is built and the completion receives the
        // bad URL error.
        default: return std::nullopt;
    }
}

base::Error ZTServiceRequest::errorForStatusCode(long statusCode) {
    return ZTErrors::errorWithString(std::string("HTTP Code Invalid"), statusCode);
}

std::optional<net::URL> ZTServiceRequest::serviceRequestURL(const std::string& baseAddress, const std::string& path) {
    auto base = net::URL::parse(baseAddress);
    if (!base) return std::nullopt;
    auto target = net::URL::parse(path, *base);  // a whole address, or a path with a query
    if (!target) return std::nullopt;
    // Scheme, host and port come from the base address even when path is a whole address with its
    // own host. With an https base without a port and the path "/a?b=c", the result uses port 443,
    // path "/a" and query "?b=c".
    int port = base->port() ? *base->port() : (base->scheme() == "https" ? 443 : 80);
    std::string query = target->query() ? "?" + *target->query() : std::string();
    return net::URL::parse(base->scheme() + "://" + base->host() + ":" + std::to_string(port) + target->path() + query);
}

ZTXmlElement::Ref ZTServiceRequest::completeBody() {
    auto element = body();
    if (!element) element = ZTXmlElement::elementWithName("");
    // Modifies the element that body() returned; an override that kept and returned the same
    // element would gain another "connectionUrl" with each request built.
    element->addChild(ZTXmlElement::elementWithName("connectionUrl", _connectionURL));
    return element;
}

std::shared_ptr<ZTHTTPRequest> ZTServiceRequest::generateServiceRequestRequest() {
    auto url = serviceRequestURL(_baseAddress, _requestPath);
    auto method = stringForRequestMethod(_requestMethod);
    if (!url || !method) return nullptr;
    auto request = ZTHTTPRequest::create(*url, _authorizationInfo);
    request->setHTTPMethod(*method);
    request->setHTTPBody(base::Data(completeBody()->XMLString()));
    request->setValue("text/xml", "Content-Type");
    return request;
}

void ZTServiceRequest::queueServiceRequest() {
    auto session = net::URLSession::shared();
    // The answer's closure holds the request, so that it lives until its completion has run.
    auto self = std::static_pointer_cast<ZTServiceRequest>(shared_from_this());
    auto request = generateServiceRequestRequest();
    if (!request) {
        // Posted to the delegate queue and not called directly, so the completion runs on the same
        // queue as for an answered request.
        session->delegateQueue()->async([self] {
            if (self->_serviceRequestCompletion) self->_serviceRequestCompletion(nullptr, net::urlError(net::NSURLErrorBadURL));
        });
        return;
    }
    auto task = session->dataTask(*request, [self](const base::Data& data, const std::optional<net::HTTPURLResponse>& response,
                                                   const std::optional<base::Error>& error) {
        if (!self->_serviceRequestCompletion) return;
        if (error) {
            self->_serviceRequestCompletion(nullptr, error);
            return;
        }
        // No response counts as status 0 and is reported as an error.
        long status = response ? response->statusCode() : 0;
        if (status < 200 || status > 299) {
            self->_serviceRequestCompletion(nullptr, errorForStatusCode(status));
            return;
        }
        ZTXmlElement::Ref element;
        if (!data.empty()) {
            // An empty answer or one that is not valid UTF-8 leaves element null, yet the request
            // still succeeds. Completions must therefore accept a null element without an error,
            // as ZTCreateAppShareRequest does.
            if (auto text = ZTHTTPClient::stringFromData(data)) element = ZTXmlElement::elementWithXMLString(*text);
        }
        self->_serviceRequestCompletion(element, std::nullopt);
    });
    task->resume();
}

}  // namespace zentile
