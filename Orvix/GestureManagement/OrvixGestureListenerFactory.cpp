/*
 * Looks a gesture name up in a fixed table, makes a new listener of the matching class and gives
 * it the view controller that create was handed. The controller is held weakly, so the factory
 * does not keep it alive and each request locks it afresh.
 */
#include "Orvix/GestureManagement/OrvixGestureListenerFactory.h"

#include <functional>
#include <utility>

#include "Orvix/GestureManagement/OrvixDragGestureListener.h"
#include "Orvix/GestureManagement/OrvixImageStackNavigationGestureListener.h"
#include "Orvix/GestureManagement/OrvixMIPMPRViewSwitchGestureListener.h"
#include "Orvix/GestureManagement/OrvixPanOrZoomGestureListener.h"
#include "Orvix/GestureManagement/OrvixSingleSliceScrollGestureListener.h"
#include "Orvix/GestureManagement/OrvixZoomGestureListener.h"

namespace orvix {

std::shared_ptr<OrvixGestureListenerFactory> OrvixGestureListenerFactory::create(
    const std::shared_ptr<ServerRenderedViewController>& controller) {
    // The constructor is private and out of reach of std::make_shared, hence the plain new.
    auto factory = std::shared_ptr<OrvixGestureListenerFactory>(new OrvixGestureListenerFactory());
    factory->_serverRenderedViewController = controller;
    return factory;
}

std::shared_ptr<TOVGestureListener> OrvixGestureListenerFactory::newGestureListener(const std::string& name) {
    using Make = std::function<std::shared_ptr<OrvixGestureListener>()>;
    // Built once, on the first call, and shared by all factories. Paired names such as the two
    // MIPMPRViewSwitch ones may share a class because its end reads the direction from the
    // recogniser, not from the name.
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
            // The lock gives null once the controller is gone. The listener is still returned, so
            // its methods have to cope with having no controller.
            listener->setServerRenderedViewController(_serverRenderedViewController.lock());
            return listener;
        }
    return nullptr;
}

}  // namespace orvix
