#pragma once
// Turns a desktop's mouse and touch screen into the platform's touches, delivered to a window through a
// TouchSimulator (so through the application's sendEvent, hit-tested like any touch).
//
// Mouse: the left button is one finger. With Control held when the button goes down, two fingers come down instead,
// kSecondFingerOffset points apart on either side of the pointer: the right one follows the pointer's moves and the
// left one mirrors them about the press point (spreading, closing and turning: a pinch and a rotation about the
// pointer); with Control and Shift both follow (a two-finger drag centred on the pointer).
// The wheel never touches: it goes to the view under the pointer, and up its superviews until one takes it
// (View::scrollWheel: lists and scroll views scroll). With Control held it pinches about the pointer instead
// (a zoom): two fingers kWheelFingerSpread apart spread (wheel up) or close (down) by kWheelSpreadStep points per
// whole step and lift, so that one step is past the viewer's 10-point decision; fractions of a step (a precise
// wheel or touchpad) add up until they make one. Every wheel event first passes through the application's
// sendEvent as a scroll event, so an application that watches its events sees scrolling as activity.
// Synthesized fingers land inside the view under the pointer (the nearest one taking several touches), side by
// side as far apart as its edges allow (the wheel's pair one above the other where that has more room): in a split
// screen both go to the pane the pointer is over, never one to its neighbour.
// Touch screen: each finger is a touch. A finger that comes down within kFingerTapInterval seconds of the last lift
// and within kFingerTapDistance points of it is that tap's next tap (its tap count one higher), as a second click
// of a double click is; only a lift that ended a tap (down no longer than kFingerTapInterval, moved no further than
// kFingerTapDistance) counts, so a finger after a drag starts afresh.
//
// A gesture belongs to the window it began in, until its last finger lifts; input for another window meanwhile
// is dropped, and cancel() cancels every finger down (focus lost, window gone). Points are in the screen's
// coordinates (those of the windows' frames). Main thread only.
#include <cstdint>
#include <map>
#include <memory>

#include "platform/graphics/Geometry.h"

namespace ui {

class Touch;
class TouchSimulator;
class Window;

class PointerTouches {
public:
    enum Modifiers : unsigned { ModifierNone = 0, ModifierControl = 1u << 0, ModifierShift = 1u << 1 };
    static constexpr double kSecondFingerOffset = 100;  // points
    static constexpr double kWheelFingerSpread = 60;    // points between the wheel's two fingers
    static constexpr double kWheelSpreadStep = 12;       // points the fingers spread per wheel step
    static constexpr double kFingerTapInterval = 0.4;    // seconds from a lift to the next tap's touch
    static constexpr double kFingerTapDistance = 20;     // points between a lift and the next tap's touch

    PointerTouches();
    ~PointerTouches();
    PointerTouches(const PointerTouches&) = delete;
    PointerTouches& operator=(const PointerTouches&) = delete;

    void mouseDown(const std::shared_ptr<Window>& window, Point point, unsigned modifiers, int clicks = 1);
    void mouseMoved(Point point);
    void mouseUp(Point point);
    // steps > 0: away from the user (scrolls towards the top; spreads).
    void wheel(const std::shared_ptr<Window>& window, Point point, double steps, unsigned modifiers = ModifierNone);

    void fingerDown(const std::shared_ptr<Window>& window, std::int64_t finger, Point point);
    void fingerMoved(std::int64_t finger, Point point);
    void fingerUp(std::int64_t finger, Point point);

    void cancel();
    // Fingers down.
    std::size_t touchCount() const;

private:
    // The simulator for a gesture in this window: a new one when no finger is down, nullptr when another
    // window's gesture goes on.
    TouchSimulator* simulatorFor(const std::shared_ptr<Window>& window);
    void endIfDone();
    // A screen point in the gesture window's coordinates.
    Point local(Point point) const;
    // The offset (up to `wanted` long) of two fingers about a window point, one at each end, that keeps both in the
    // view under it: across, or (eitherWay) along whichever direction has more room when across has too little.
    Point spreadAround(const std::shared_ptr<Window>& window, Point point, double wanted, bool eitherWay) const;
    // A Control+wheel pinch of whole steps about a window point.
    void pinch(TouchSimulator& simulator, const std::shared_ptr<Window>& window, Point point, double steps);

    std::unique_ptr<TouchSimulator> _simulator;
    std::weak_ptr<Window> _window;
    std::shared_ptr<Touch> _mouse;
    std::shared_ptr<Touch> _second;
    bool _mirrors = false;
    Point _pivot;   // what the second finger mirrors about
    Point _offset;  // the second finger's offset when it keeps it
    double _zoomSteps = 0;  // Control+wheel steps not yet pinched
    struct Finger {
        std::shared_ptr<Touch> touch;
        Point down;  // window coordinates
        double downTime = 0;
    };
    std::map<std::int64_t, Finger> _fingers;
    // The last tap's lift, for the next finger's tap count (window coordinates).
    struct Lift {
        std::weak_ptr<Window> window;
        Point point;
        double time = 0;
        int tapCount = 0;
    };
    Lift _lastLift;
};

}  // namespace ui
