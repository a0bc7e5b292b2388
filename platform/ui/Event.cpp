/*
 * Builds the events of the UI layer and hands the touches of one event to the views they belong
 * to. A touch event is filled once by its factory; presses and scroll events carry no touches, so
 * sending one calls no view. Delivery reads each touch's view and phase from the touch itself,
 * groups by view first and by phase second, and passes the whole event along with each group.
 */
#include "platform/ui/Event.h"

#include <algorithm>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<Event> Event::create(TouchSet touches, double timestamp) {
    auto event = std::shared_ptr<Event>(new Event);
    event->_touches = std::move(touches);
    event->_timestamp = timestamp;
    return event;
}

std::shared_ptr<Event> Event::createPresses(double timestamp) {
    auto event = std::shared_ptr<Event>(new Event);
    event->_type = EventType::Presses;
    event->_timestamp = timestamp;
    return event;
}

std::shared_ptr<Event> Event::createScroll(double timestamp) {
    auto event = createPresses(timestamp);
    event->_type = EventType::Scroll;
    return event;
}

// Takes touches in whatever phase they are, stationary ones included, in the order the event holds
// them.
TouchSet Event::touchesForView(const View* view) const {
    TouchSet result;
    for (const auto& t : _touches)
        if (t->view().get() == view) result.push_back(t);
    return result;
}

void sendTouchEvent(const Event& event) {
    // Views in the order their first touch appears, so delivery is reproducible.
    std::vector<std::shared_ptr<View>> views;
    for (const auto& t : event.allTouches())
        if (auto v = t->view(); v && std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
    // The list holds strong references, so a view that a handler removes from its parent lives
    // until its turn is over.
    for (const auto& view : views) {
        for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled}) {
            TouchSet touches;
            for (const auto& t : event.allTouches())
                if (t->phase() == phase && t->view() == view) touches.push_back(t);
            if (touches.empty()) continue;
            switch (phase) {
                case TouchPhase::Began: view->touchesBegan(touches, event); break;
                case TouchPhase::Moved: view->touchesMoved(touches, event); break;
                case TouchPhase::Ended: view->touchesEnded(touches, event); break;
                case TouchPhase::Cancelled: view->touchesCancelled(touches, event); break;
                // The phase list above leaves this value out, so resting touches reach no handler.
                case TouchPhase::Stationary: break;
            }
        }
    }
}

}  // namespace ui
