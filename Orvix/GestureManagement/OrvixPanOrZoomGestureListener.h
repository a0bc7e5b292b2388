#pragma once
// Two fingers that either pan or zoom, decided once per gesture. While undecided, the spread change (the
// separation's change since the start) and the movement (the centroid's distance from the start) are compared
// with kDecisionDistance: both within it stay undecided; only one beyond it decides for that one; both beyond it
// make a pan unless the spread change is the larger (a tie is a pan).
//
// A pan is a remote drag with key 304 held: key down before the button goes down, button up before the key goes
// up. A zoom accumulates the spread change and sends it through the layout controller's cmdZoom at interactive
// quality once it reaches kZoomThreshold points, starting again from 0 only after a "ZoomImage" went out; its end
// sends a zero zoom at full quality, so the server renders the final frame. Distances are single precision.
#include <cstdint>

#include "Orvix/GestureManagement/OrvixGestureListener.h"

namespace orvix {

class OrvixPanOrZoomGestureListener : public OrvixGestureListener {
public:
    static constexpr double kDecisionDistance = 10;  // points
    static constexpr float kZoomThreshold = 2.0f;     // points
    enum PanZoomMode : std::uint64_t { Undecided = 0, Pan = 1, Zoom = 2 };

    static std::shared_ptr<OrvixPanOrZoomGestureListener> create();

    void start(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;
    void processChange(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;
    void end(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;
    void cancel(const std::shared_ptr<ui::GestureRecognizer>& recognizer) override;

    void checkForModeChange(ui::Point location, double newSeparation);
    void startPan();
    void updatePan(ui::Point location);
    void endPan();
    void startZoom();
    void updateZoom(ui::Point location, double newSeparation);
    void endZoom();

    std::uint64_t panZoomMode() const { return _panZoomMode; }
    ui::Point lastLocation() const { return _lastLocation; }
    double lastSeparation() const { return _lastSeparation; }
    float cumulativePinchDelta() const { return _cumulativePinchDelta; }

private:
    OrvixPanOrZoomGestureListener() = default;

    std::uint64_t _panZoomMode = Undecided;
    ui::Point _lastLocation;
    double _lastSeparation = 0;
    float _cumulativePinchDelta = 0;
};

}  // namespace orvix
