/*
 * Guards main-thread code: returns quietly on the main thread and throws elsewhere.
 */
#include "Events/ZTUIDispatcher.h"

#include "base/Exception.h"
#include "base/Thread.h"

void ZTUIDispatcher::checkAccess() {
    if (base::isMainThread()) return;
    throw base::Exception("ZTUIDispatcher", "Attempting to call a method outside of the main thread");
}
