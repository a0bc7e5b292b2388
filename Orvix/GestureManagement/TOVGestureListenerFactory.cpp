/*
 * Answers each name with null, so callers must expect no listener unless a subclass overrides
 * newGestureListener.
 */
#include "Orvix/GestureManagement/TOVGestureListenerFactory.h"

#include "Orvix/GestureManagement/TOVGestureListener.h"

namespace orvix {

TOVGestureListenerFactory::Ref TOVGestureListenerFactory::create() { return Ref(new TOVGestureListenerFactory()); }

std::shared_ptr<TOVGestureListener> TOVGestureListenerFactory::newGestureListener(const std::string&) {
    return nullptr;
}

}  // namespace orvix
