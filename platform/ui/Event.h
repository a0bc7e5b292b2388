#pragma once
// One touch event: every touch that is down at that moment, each in its current phase. sendTouchEvent delivers
// it: each view gets the touches that belong to it, grouped by phase (began, moved, ended, cancelled). A presses
// event (a key of a keyboard) and a scroll event (a wheel's turn) carry no touches.
#include <memory>
#include <vector>

#include "platform/base/Object.h"
#include "platform/ui/Responder.h"

namespace ui {

class View;

// The platform's raw values.
enum class EventType : long { Touches = 0, Presses = 3, Scroll = 10 };

class Event : public base::Object {
public:
    static std::shared_ptr<Event> create(TouchSet touches, double timestamp);
    static std::shared_ptr<Event> createPresses(double timestamp);
    static std::shared_ptr<Event> createScroll(double timestamp);

    EventType type() const { return _type; }
    const TouchSet& allTouches() const { return _touches; }
    TouchSet touchesForView(const View* view) const;
    double timestamp() const { return _timestamp; }

private:
    Event() = default;
    EventType _type = EventType::Touches;
    TouchSet _touches;
    double _timestamp = 0;
};

// Delivers the touches of the event that are not stationary to their views.
void sendTouchEvent(const Event& event);

}  // namespace ui
