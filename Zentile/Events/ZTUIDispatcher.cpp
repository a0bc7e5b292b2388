/*
 * Throws unless called on the main thread, so a method that calls it first stops before doing
 * anything.
 */
#include "Zentile/Events/ZTUIDispatcher.h"

#include "platform/base/Exception.h"
#include "platform/base/Thread.h"

namespace zentile {

void ZTUIDispatcher::checkAccess() {
    if (base::isMainThread()) return;
    throw base::Exception("ZTUIDispatcher", "Attempting to call a method outside of the main thread");
}

}  // namespace zentile
