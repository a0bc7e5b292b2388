#pragma once
// The viewer's listeners by exact name, each for the same server-rendered view controller (held weakly):
// "Zoom", "PanOrZoom", "Rotate", "WindowLevel", "SliceScroll", "SingleSliceScroll", "MIPMPRViewSwitchLeft" and
// "MIPMPRViewSwitchRight" (one class), "NavigateImageStackUp" and "NavigateImageStackDown" (one class); none for
// any other name.
#include <memory>
#include <string>

#include "Orvix/GestureManagement/TOVGestureListenerFactory.h"

namespace orvix {

class ServerRenderedViewController;

class OrvixGestureListenerFactory : public TOVGestureListenerFactory {
public:
    static std::shared_ptr<OrvixGestureListenerFactory> create(
        const std::shared_ptr<ServerRenderedViewController>& controller);

    std::shared_ptr<TOVGestureListener> newGestureListener(const std::string& name) override;

    std::shared_ptr<ServerRenderedViewController> serverRenderedViewController() const {
        return _serverRenderedViewController.lock();
    }

private:
    OrvixGestureListenerFactory() = default;
    std::weak_ptr<ServerRenderedViewController> _serverRenderedViewController;
};

}  // namespace orvix
