/*
 * Joins a type and a path into one event name and leaves the rest to the named publisher it
 * derives from, whose lock, lists and firing rules apply unchanged.
 */
#include "Zentile/Events/ZTMultipartEventPublisher.h"

namespace zentile {

std::shared_ptr<ZTMultipartEventPublisher> ZTMultipartEventPublisher::publisher() {
    return std::shared_ptr<ZTMultipartEventPublisher>(new ZTMultipartEventPublisher);
}

std::string ZTMultipartEventPublisher::keyForType(const std::string& type, const std::string& path) {
    // Type "image" with path "/a" gives "image:/a". Adding, removing, firing and lookup must all
    // build the name here to meet on the same list.
    return type + ":" + path;
}

bool ZTMultipartEventPublisher::addHandler(const std::string& type, const std::string& path,
                                           const std::weak_ptr<base::Object>& target, const base::Selector& action) {
    return addSubscriber(keyForType(type, path), target, action);
}

bool ZTMultipartEventPublisher::removeHandler(const std::string& type, const std::string& path,
                                              const base::Object* target, const base::Selector& action) {
    return removeSubscriber(keyForType(type, path), target, action);
}

bool ZTMultipartEventPublisher::fireEvent(const std::string& type, const std::string& path, const base::Value& object) {
    // The false picks delivery on the calling thread, so an exception from a handler reaches this
    // caller.
    return ZTNamedEventPublisher::fireEvent(keyForType(type, path), object, false);
}

bool ZTMultipartEventPublisher::handlerExistsForType(const std::string& type, const std::string& path) const {
    return subscriberExists(keyForType(type, path));
}

}  // namespace zentile
