/*
 * Makes a factory that answers null for whatever gesture name it is asked, without reading the
 * name.
 */
#include "GestureManagement/TOVGestureListenerFactory.h"

#include "GestureManagement/TOVGestureListener.h"

TOVGestureListenerFactory::Ref TOVGestureListenerFactory::create() { return Ref(new TOVGestureListenerFactory()); }

std::shared_ptr<TOVGestureListener> TOVGestureListenerFactory::newGestureListener(const std::string&) {
    return nullptr;
}
