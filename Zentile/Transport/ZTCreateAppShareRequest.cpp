/*
 * Builds the "Share" XML and turns the server's answer into an address or an error for the caller.
 * Both create functions go through init, which registers a closure with the base request; when the
 * answer comes, that closure hands it to answered. The completion is looked up only then, so one
 * set after creation but before the answer still takes effect.
 */
#include "Zentile/Transport/ZTCreateAppShareRequest.h"

namespace zentile {

// shared_from_this in init needs a shared_ptr that already owns the object, so init runs after
// construction and not in the constructor.
std::shared_ptr<ZTCreateAppShareRequest> ZTCreateAppShareRequest::create() {
    auto request = std::shared_ptr<ZTCreateAppShareRequest>(new ZTCreateAppShareRequest());
    request->init();
    return request;
}

std::shared_ptr<ZTCreateAppShareRequest> ZTCreateAppShareRequest::create(std::optional<std::string> password,
                                                                         std::optional<std::string> shareDescriptor,
                                                                         std::int64_t shareTimeout,
                                                                         CreateAppShareCompletion completion) {
    auto request = create();
    request->_sharePassword = std::move(password);
    request->_shareDescriptor = std::move(shareDescriptor);
    request->_shareTimeout = shareTimeout;
    request->setCreateAppShareCompletion(std::move(completion));
    return request;
}

void ZTCreateAppShareRequest::init() {
    // Weak: a request in flight is held by its answer's closure.
    std::weak_ptr<ZTCreateAppShareRequest> weak = std::static_pointer_cast<ZTCreateAppShareRequest>(shared_from_this());
    // The base keeps this closure inside the request itself, so a strong capture would form a
    // cycle and the request would never be freed.
    initWithPath("/zentile/share", ZTServiceRequestMethodPOST,
                 [weak](const ZTXmlElement::Ref& element, const std::optional<base::Error>& error) {
                     if (auto self = weak.lock()) self->answered(element, error);
                 });
}

void ZTCreateAppShareRequest::answered(const ZTXmlElement::Ref& element, const std::optional<base::Error>& error) {
    // The copy is called with the lock released, so the completion may itself call
    // setCreateAppShareCompletion without deadlock.
    auto completion = createAppShareCompletion();
    if (!completion) return;
    if (error) {
        completion(std::nullopt, error);
        return;
    }
    const auto text = element ? element->getChildText("shareUrl") : std::nullopt;
    completion(text ? net::URL::parse(*text) : std::nullopt, std::nullopt);
}

ZTXmlElement::Ref ZTCreateAppShareRequest::body() {
    auto share = ZTXmlElement::elementWithName("Share");
    share->addChild(ZTXmlElement::elementWithName("shareUrl", ""));
    // An unset password leaves the element out, while one that is set but empty still adds it; the
    // descriptor follows the same rule.
    if (_sharePassword) share->addChild(ZTXmlElement::elementWithName("password", *_sharePassword));
    if (_shareDescriptor) share->addChild(ZTXmlElement::elementWithName("descriptor", *_shareDescriptor));
    share->addChild(ZTXmlElement::elementWithName("criteria", ""));
    share->addChild(ZTXmlElement::elementWithName("shareMethod", "Response"));
    // "%d" of the 64-bit value: its low 32 bits as a signed number.
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(_shareTimeout)));
    // For example, 4294967356 (2^32 + 60) is sent as 60, and 3000000000 as -1294967296.
    share->addChild(ZTXmlElement::elementWithName("timeout", std::to_string(low)));
    return share;
}

ZTCreateAppShareRequest::CreateAppShareCompletion ZTCreateAppShareRequest::createAppShareCompletion() const {
    std::lock_guard guard(_completionLock);
    return _createAppShareCompletion;
}

void ZTCreateAppShareRequest::setCreateAppShareCompletion(CreateAppShareCompletion completion) {
    std::lock_guard guard(_completionLock);
    _createAppShareCompletion = std::move(completion);
}

}  // namespace zentile
