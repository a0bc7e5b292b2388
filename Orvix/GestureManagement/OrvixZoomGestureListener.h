#pragma once
// Two fingers as a zoom only: the spread change accumulates and goes out through the layout controller's cmdZoom
// at interactive quality from 2 points on (starting again from 0 only after a "ZoomImage" went out); the end sends
// a zero zoom at full quality. Changes count only with exactly two fingers down. It has no cancel handling.
#include "Orvix/GestureManagement/OrvixGestureListener.h"

namespace orvix {

class OrvixZoomGestureListener : public OrvixGestureListener {
public:
    static std::shared_ptr<OrvixZoomGestureListener> create();

    void start(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;
    void processChange(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;
    void end(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;

    ui::Point lastZoomLocation() const { return _lastZoomLocation; }
    double lastPinchSeparation() const { return _lastPinchSeparation; }
    float cumulativePinchDelta() const { return _cumulativePinchDelta; }

private:
    OrvixZoomGestureListener() = default;

    ui::Point _lastZoomLocation;
    double _lastPinchSeparation = 0;
    float _cumulativePinchDelta = 0;
};

}  // namespace orvix
