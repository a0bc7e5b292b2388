/*
 * Makes the gesture listener that belongs to a gesture's name and hands it the server-rendered
 * view controller that the factory was created with. The names sit in one table, so a new gesture
 * needs a new row there and nothing else in the lookup.
 */
#include "GestureManagement/OrvixGestureListenerFactory.h"

#include <functional>
#include <utility>

#include "GestureManagement/OrvixDragGestureListener.h"
#include "GestureManagement/OrvixImageStackNavigationGestureListener.h"
#include "GestureManagement/OrvixMIPMPRViewSwitchGestureListener.h"
#include "GestureManagement/OrvixPanOrZoomGestureListener.h"
#include "GestureManagement/OrvixSingleSliceScrollGestureListener.h"
#include "GestureManagement/OrvixZoomGestureListener.h"

std::shared_ptr<OrvixGestureListenerFactory> OrvixGestureListenerFactory::create(
    const std::shared_ptr<ServerRenderedViewController>& controller) {
    auto factory = std::shared_ptr<OrvixGestureListenerFactory>(new OrvixGestureListenerFactory());
    factory->_serverRenderedViewController = controller;
    return factory;
}

std::shared_ptr<TOVGestureListener> OrvixGestureListenerFactory::newGestureListener(const std::string& name) {
    using Make = std::function<std::shared_ptr<OrvixGestureListener>()>;
    // Built once, at the first call, and shared by all factories; the makers capture nothing, so
    // no factory's state gets into it. The Left and Right names, like Up and Down, make the same
    // class, and the listener is not told which name was asked for.
    static const std::pair<const char*, Make> kinds[] = {
        {"Zoom", [] { return OrvixZoomGestureListener::create(); }},
        {"PanOrZoom", [] { return OrvixPanOrZoomGestureListener::create(); }},
        {"Rotate", [] { return OrvixRotateGestureListener::create(); }},
        {"WindowLevel", [] { return OrvixWindowLevelGestureListener::create(); }},
        {"SliceScroll", [] { return OrvixSliceScrollGestureListener::create(); }},
        {"SingleSliceScroll", [] { return OrvixSingleSliceScrollGestureListener::create(); }},
        {"MIPMPRViewSwitchLeft", [] { return OrvixMIPMPRViewSwitchGestureListener::create(); }},
        {"MIPMPRViewSwitchRight", [] { return OrvixMIPMPRViewSwitchGestureListener::create(); }},
        {"NavigateImageStackUp", [] { return OrvixImageStackNavigationGestureListener::create(); }},
        {"NavigateImageStackDown", [] { return OrvixImageStackNavigationGestureListener::create(); }},
    };
    for (const auto& [kind, make] : kinds)
        if (name == kind) {
            auto listener = make();
            // The controller is held weakly: once it is gone, lock() gives null and the listener
            // is still returned, with no controller.
            listener->setServerRenderedViewController(_serverRenderedViewController.lock());
            return listener;
        }
    // Names must match exactly, case included: "zoom" ends here.
    return nullptr;
}
