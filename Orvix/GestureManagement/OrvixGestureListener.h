#pragma once
// The base of the viewer's gesture listeners: they turn recognised gestures on one server-rendered view into the
// server's input (remote mouse drags, wheel notches, zoom and view commands). The view controller is held weakly;
// its imaging session is the client engine, and remote input goes through the controller's current
// viewInteractionController, looked up at every call (another mode may replace it).
//
// Positions are view points of the controller's view, cut toward zero when sent. Main thread only.
#include <cstdint>
#include <memory>

#include "Orvix/GestureManagement/TOVGestureListener.h"
#include "platform/graphics/Geometry.h"

namespace ui {
class View;
}

namespace orvix {

class ClientEngineViewInteractionController;
class ImagingServiceController;
class OrvixLayoutController;
class ServerRenderedViewController;

class OrvixGestureListener : public TOVGestureListener {
public:
    using Ref = std::shared_ptr<OrvixGestureListener>;

    std::shared_ptr<ServerRenderedViewController> serverRenderedViewController() const {
        return _serverRenderedViewController.lock();
    }
    void setServerRenderedViewController(const std::shared_ptr<ServerRenderedViewController>& controller) {
        _serverRenderedViewController = controller;
    }
    std::shared_ptr<ImagingServiceController> clientEngine() const;

protected:
    OrvixGestureListener() = default;
    std::shared_ptr<ClientEngineViewInteractionController> viewInteractionController() const;
    std::shared_ptr<OrvixLayoutController> layoutController() const;
    // The recogniser's centroid in the controller's view.
    ui::Point locationInView(const ui::GestureRecognizer& recognizer) const;
    // The distance between the recogniser's first two touches, in single precision, when exactly two are down;
    // else 0.
    static double separation(const ui::GestureRecognizer& recognizer, const ui::View* view);
    static float distance(ui::Point a, ui::Point b);
    static std::int64_t cut(double value) { return static_cast<std::int64_t>(value); }

private:
    std::weak_ptr<ServerRenderedViewController> _serverRenderedViewController;
};

}  // namespace orvix
