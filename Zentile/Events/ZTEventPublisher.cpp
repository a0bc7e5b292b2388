/*
 * Presents a ZTNamedEventPublisher as a single unnamed event. Subscribing, unsubscribing and the
 * three ways of firing forward to it under one fixed name and hand back its result. Counting and
 * removing by target pass no name, which suffices because no other name is used here.
 */
#include "Zentile/Events/ZTEventPublisher.h"

namespace zentile {

namespace {
// Adding, removing and firing must all use this same name, or a fired event would not reach the
// subscribers registered here.
const std::string kEventName = "ZTEventHandler";
}

ZTEventPublisher::ZTEventPublisher() : _subscribers(ZTNamedEventPublisher::publisher()) {}

std::shared_ptr<ZTEventPublisher> ZTEventPublisher::eventPublisher() {
    return std::shared_ptr<ZTEventPublisher>(new ZTEventPublisher);
}

bool ZTEventPublisher::addSubscriber(const std::weak_ptr<base::Object>& target, const base::Selector& action) {
    return _subscribers->addSubscriber(kEventName, target, action);
}

bool ZTEventPublisher::removeSubscriber(const base::Object* target, const base::Selector& action) {
    return _subscribers->removeSubscriber(kEventName, target, action);
}

bool ZTEventPublisher::fireEvent(const base::Value& object) { return _subscribers->fireEvent(kEventName, object); }

bool ZTEventPublisher::fireEventOnMainThread(const base::Value& object) {
    return _subscribers->fireEventOnMainThread(kEventName, object);
}

bool ZTEventPublisher::fireEventContained(const base::Value& object) {
    return _subscribers->fireEventContained(kEventName, object);
}

std::size_t ZTEventPublisher::count() const { return _subscribers->count(); }

void ZTEventPublisher::removeSubscribersForTarget(const base::Object* target) {
    _subscribers->removeSubscribersForTarget(target);
}

}  // namespace zentile
