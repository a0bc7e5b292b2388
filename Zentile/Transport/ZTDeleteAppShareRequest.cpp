/*
 * Turns a share address into the path of a DELETE and passes on only the outcome's error, ignoring
 * the answer's XML. init sets a default path and the answer's closure, and the create that takes
 * an address then replaces that path, so init has to run first.
 */
#include "Zentile/Transport/ZTDeleteAppShareRequest.h"

#include "platform/net/URL.h"

namespace zentile {

std::shared_ptr<ZTDeleteAppShareRequest> ZTDeleteAppShareRequest::create() {
    auto request = std::shared_ptr<ZTDeleteAppShareRequest>(new ZTDeleteAppShareRequest());
    request->init();
    return request;
}

std::shared_ptr<ZTDeleteAppShareRequest> ZTDeleteAppShareRequest::create(const std::string& shareURL,
                                                                         DeleteAppShareCompletion completion) {
    auto request = create();
    auto url = net::URL::parse(shareURL);
    // Text that does not parse is kept as it is; the base resolves it against the server's address
    // when sending, and reports a bad URL if that fails too.
    request->setRequestPath(url ? url->absoluteString() : shareURL);
    request->setDeleteAppShareCompletion(std::move(completion));
    return request;
}

void ZTDeleteAppShareRequest::init() {
    // Weak: a request in flight is held by its answer's closure.
    std::weak_ptr<ZTDeleteAppShareRequest> weak = std::static_pointer_cast<ZTDeleteAppShareRequest>(shared_from_this());
    initWithPath("/zentile/share", ZTServiceRequestMethodDELETE,
                 [weak](const ZTXmlElement::Ref&, const std::optional<base::Error>& error) {
                     auto self = weak.lock();
                     if (!self) return;
                     // Fetched through the getter so that the lock is already released when the
                     // completion runs.
                     if (auto completion = self->deleteAppShareCompletion()) completion(error);
                 });
}

// completeBody appends to the element returned here, so each call builds a new one.
ZTXmlElement::Ref ZTDeleteAppShareRequest::body() { return ZTXmlElement::createWithText(""); }

ZTDeleteAppShareRequest::DeleteAppShareCompletion ZTDeleteAppShareRequest::deleteAppShareCompletion() const {
    std::lock_guard guard(_completionLock);
    return _deleteAppShareCompletion;
}

void ZTDeleteAppShareRequest::setDeleteAppShareCompletion(DeleteAppShareCompletion completion) {
    std::lock_guard guard(_completionLock);
    _deleteAppShareCompletion = std::move(completion);
}

}  // namespace zentile
