/*
 * Ends a session by sending a DELETE to its address, which serves both as the request path and as
 * the text of the body. The create without arguments leaves the path empty, while the other one
 * fills in path, body text and completion on top of init. The answer's closure ignores the XML and
 * forwards the error alone.
 */
#include "Zentile/Transport/ZTDisconnectRequest.h"

#include "platform/net/URL.h"

namespace zentile {

std::shared_ptr<ZTDisconnectRequest> ZTDisconnectRequest::create() {
    auto request = std::shared_ptr<ZTDisconnectRequest>(new ZTDisconnectRequest());
    request->init();
    return request;
}

std::shared_ptr<ZTDisconnectRequest> ZTDisconnectRequest::create(const std::string& sessionURL,
                                                                 DisconnectCompletion completion) {
    auto request = std::shared_ptr<ZTDisconnectRequest>(new ZTDisconnectRequest());
    request->initWithSessionURL(sessionURL, std::move(completion));
    return request;
}

void ZTDisconnectRequest::init() {
    // Weak: a request in flight is held by its answer's closure, so this never dangles while it matters.
    std::weak_ptr<ZTDisconnectRequest> weak = std::static_pointer_cast<ZTDisconnectRequest>(shared_from_this());
    initWithPath("", ZTServiceRequestMethodDELETE, [weak](const ZTXmlElement::Ref&, const std::optional<base::Error>& error) {
        auto self = weak.lock();
        if (!self) return;
        if (auto completion = self->disconnectCompletion()) completion(error);
    });
}

void ZTDisconnectRequest::initWithSessionURL(const std::string& sessionURL, DisconnectCompletion completion) {
    // Comes first because init resets the path to empty; run later, it would wipe out the
    // session's path.
    init();
    auto url = net::URL::parse(sessionURL);
    setRequestPath(url ? url->absoluteString() : sessionURL);
    setRequestMethod(ZTServiceRequestMethodDELETE);
    // The body carries the address exactly as given, while the path uses its parsed form. A later
    // setSessionURL changes the body only.
    _sessionURL = sessionURL;
    setDisconnectCompletion(std::move(completion));
}

ZTXmlElement::Ref ZTDisconnectRequest::body() { return ZTXmlElement::elementWithName("connectionUrl", _sessionURL); }

ZTDisconnectRequest::DisconnectCompletion ZTDisconnectRequest::disconnectCompletion() const {
    std::lock_guard<std::mutex> guard(_completionLock);
    return _disconnectCompletion;
}

void ZTDisconnectRequest::setDisconnectCompletion(DisconnectCompletion completion) {
    std::lock_guard<std::mutex> guard(_completionLock);
    // The closure reads this on the callback queue, so both accessors take the lock.
    _disconnectCompletion = std::move(completion);
}

}  // namespace zentile
