/*
 * Binds a selector to a weakly held target as a prepared call. Creation checks that the target
 * implements the selector, so later invocations test only that the target lives and a call is set.
 * Both ways of invoking use the same stored function, which equality and hash leave out.
 */
#include "Zentile/Events/ZTValueSelector.h"

#include "Zentile/Events/ZTMainThreadCall.h"
#include <typeinfo>

#include "platform/base/Exception.h"

namespace zentile {

std::shared_ptr<ZTValueSelector> ZTValueSelector::valueWithTarget(const std::shared_ptr<base::Object>& target,
                                                                  const base::Selector& selector) {
    return create(selector, target);
}

std::shared_ptr<ZTValueSelector> ZTValueSelector::create(const base::Selector& selector,
                                                         const std::shared_ptr<base::Object>& target) {
    auto valueSelector = std::shared_ptr<ZTValueSelector>(new ZTValueSelector);
    valueSelector->initWithValueSelector(selector, target);
    return valueSelector;
}

void ZTValueSelector::initWithValueSelector(const base::Selector& selector, const std::shared_ptr<base::Object>& target) {
    if (!target || !selector.implementedBy(*target))
        throw base::Exception(base::NSInvalidArgumentException,
                              "-[ZTValueSelector initWithValueSelector:withTarget:] " +
                                  (target ? target->className() : std::string("(null)")) + " does not implement " +
                                  selector.name());
    _target = target;
    _valueHandlerSelector = selector;
    // The target is a parameter and not a capture, so the stored function does not keep it alive.
    _invocation = [selector](base::Object& object, const base::Value& argument) { selector.perform(object, argument); };
}

void ZTValueSelector::invokeWithObject(const base::Value& object) const {
    auto target = _target.lock();
    // setInvocation can store an empty function, and calling one would throw
    // std::bad_function_call.
    if (!target || !_invocation) return;
    _invocation(*target, object);
}

void ZTValueSelector::invokeOnMainThreadWithObject(const base::Value& object) const {
    auto target = _target.lock();
    if (!target || !_invocation) return;
    // The function is copied, so a later setInvocation does not change calls already posted.
    ZTPostToMainThread([target, invocation = _invocation, object] { invocation(*target, object); },
                       "State handler " + _valueHandlerSelector.name());
}

bool ZTValueSelector::isEqual(const base::Object* other) const {
    if (other == this) return true;
    auto same = dynamic_cast<const ZTValueSelector*>(other);
    if (!same || typeid(*same) != typeid(*this)) return false;
    auto mine = _target.lock();
    // Two expired targets both lock to null and would compare equal; requiring a live one leaves
    // such a handler equal only to itself.
    return mine && mine == same->_target.lock() && _valueHandlerSelector == same->_valueHandlerSelector;
}

// Equal handlers share a selector and therefore a hash. Handlers of one selector on different
// targets collide, and isEqual separates them.
std::size_t ZTValueSelector::hash() const { return _valueHandlerSelector.hash(); }

}  // namespace zentile
