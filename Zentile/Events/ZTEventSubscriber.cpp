/*
 * Keeps one target weakly beside its action and answers whether a given object is that target. The
 * raw address taken at construction is only compared, never dereferenced.
 */
#include "Zentile/Events/ZTEventSubscriber.h"

namespace zentile {

ZTEventSubscriber::ZTEventSubscriber(const std::weak_ptr<base::Object>& target, const base::Selector& action)
    : _target(target), _action(action), _targetAddress(target.lock().get()) {}

std::shared_ptr<ZTEventSubscriber> ZTEventSubscriber::eventWithTarget(const std::weak_ptr<base::Object>& target,
                                                                      const base::Selector& action) {
    return std::shared_ptr<ZTEventSubscriber>(new ZTEventSubscriber(target, action));
}

bool ZTEventSubscriber::hasTarget(const base::Object* object) const {
    auto live = _target.lock();
    if (live) return live.get() == object;
    // An entry built from an already expired target remembered a null address, so only nullptr
    // matches it.
    return object == nullptr || object == _targetAddress;
}

bool ZTEventSubscriber::hasLiveTarget(const base::Object* object) const {
    auto live = _target.lock();
    return live && live.get() == object;
}

}  // namespace zentile
