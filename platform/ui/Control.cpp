/*
 * Turns touches into control events and sends them to registered target and action pairs. A touch
 * down stores the touch weakly, and later handlers ignore calls that do not include it. Along the
 * way they update the highlight, call the tracking hooks and pass event bits to
 * sendActionsForControlEvents, which picks the matching pairs. Changes of state go through
 * stateDidChange, which asks for a redraw.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"

namespace ui {

namespace {
// How far outside the bounds a finger may stray and still count as inside.
constexpr double kTrackingSlop = 70;
}  // namespace

std::shared_ptr<Control> Control::create(const Rect& frame) {
    auto control = std::shared_ptr<Control>(new Control);
    control->initWithFrame(frame);
    return control;
}

// Disabling in the middle of a touch also ends tracking and removes the highlight. Setting the
// same value again does nothing, so no redraw is requested.
void Control::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    _enabled = enabled;
    if (!enabled && _tracking) cancelTracking();
    stateDidChange();
}

void Control::setSelected(bool selected) {
    if (selected == _selected) return;
    _selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted) {
    if (highlighted == _highlighted) return;
    _highlighted = highlighted;
    stateDidChange();
}

// The flags combine, so a control can report highlighted and selected together.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (_highlighted) s |= ControlStateHighlighted;
    if (!_enabled) s |= ControlStateDisabled;
    if (_selected) s |= ControlStateSelected;
    return s;
}

void Control::stateDidChange() { setNeedsDisplay(); }

// ---- target-action

void Control::addTarget(std::weak_ptr<base::Object> target, base::Selector action, unsigned events) {
    if (action.isNull() || events == 0) return;
    // Records whether a target was given at all, because a weak pointer looks the same when it was
    // empty from the start and when its object has since died.
    bool hasTarget = !target.expired();
    for (auto& pair : _actions) {
        if (pair.action == action && pair.hasTarget == hasTarget &&
            (!hasTarget || pair.target.lock() == target.lock())) {
            // The same target and action share one entry: adding touch down and later touch up
            // inside leaves one pair with both bits, so an event still runs the action once.
            pair.events |= events;
            return;
        }
    }
    _actions.push_back({std::move(target), hasTarget, std::move(action), events});
}

// A null target or null action matches any. Only the given event bits are removed, and an entry
// goes away once it has none left.
void Control::removeTarget(const base::Object* target, const base::Selector& action, unsigned events) {
    for (auto& pair : _actions) {
        bool targetMatches = !target || pair.target.lock().get() == target;
        bool actionMatches = action.isNull() || pair.action == action;
        if (targetMatches && actionMatches) pair.events &= ~events;
    }
    std::erase_if(_actions, [](const TargetAction& p) { return p.events == 0; });
}

void Control::sendAction(const TargetAction& pair) {
    base::Value sender(shared_from_this());
    if (pair.hasTarget) {
        // A target that has died means nothing is sent; the action does not fall through to the
        // responder chain.
        if (auto target = pair.target.lock()) pair.action.perform(*target, sender);
        return;
    }
    // No target: the first responder in the chain that implements the action.
    for (std::shared_ptr<Responder> r = std::static_pointer_cast<Responder>(shared_from_this()); r; r = r->nextResponder()) {
        if (pair.action.implementedBy(*r)) {
            pair.action.perform(*r, sender);
            return;
        }
    }
}

// A pair runs once even if several of its bits are in the mask. One removed by an earlier action
// still runs this time, because the loop works on the copy.
void Control::sendActionsForControlEvents(unsigned events) {
    auto keep = shared_from_this();
    auto actions = _actions;  // actions may add or remove targets
    for (const auto& pair : actions)
        if (pair.events & events) sendAction(pair);
}

// ---- tracking

bool Control::isInsideForTracking(Point p) const {
    // Negative insets grow the rectangle. For bounds 100 wide starting at 0, x = -60 is still
    // inside and x = -80 is outside.
    return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(p);
}

// Hooks for subclasses. Returning false from either of the first two stops further
// continueTracking and endTracking calls, but drag and touch-up events are still sent.
bool Control::beginTracking(Point) { return true; }
bool Control::continueTracking(Point) { return true; }
void Control::endTracking(Point) {}
void Control::cancelTracking() {
    _tracking = false;
    setHighlighted(false);
}

// While one touch is being tracked, a second finger is ignored.
void Control::touchesBegan(const TouchSet& touches, const Event&) {
    if (!_enabled || _tracking || touches.empty()) return;
    auto touch = touches.front();
    Point p = touch->locationInView(this);
    // An action may release the last owner of the control, so it is held until the handler
    // returns.
    auto keep = shared_from_this();
    _trackedTouch = touch;
    _tracking = beginTracking(p);
    _inside = true;
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown | (touch->tapCount() > 1 ? ControlEventTouchDownRepeat : 0u));
}

void Control::touchesMoved(const TouchSet& touches, const Event&) {
    auto touch = _trackedTouch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    auto keep = shared_from_this();
    Point p = touch->locationInView(this);
    bool inside = isInsideForTracking(p);
    if (_tracking) _tracking = continueTracking(p);
    setHighlighted(inside);
    unsigned events = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Enter and exit are sent only when the finger crosses the widened edge, together with the
    // plain drag event for the side it is now on.
    if (inside != _inside) events |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    _inside = inside;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event&) {
    auto touch = _trackedTouch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    auto keep = shared_from_this();
    Point p = touch->locationInView(this);
    bool inside = isInsideForTracking(p);
    if (_tracking) endTracking(p);
    _tracking = false;
    // Tracking state is cleared before the actions run, so an action sees a control that has
    // finished with this touch.
    _trackedTouch.reset();
    setHighlighted(false);
    // A control disabled during the touch sends no touch-up event.
    if (_enabled) sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Sends only the cancel event, so actions registered for touch up do not run.
void Control::touchesCancelled(const TouchSet& touches, const Event&) {
    auto touch = _trackedTouch.lock();
    if (!touch || std::find(touches.begin(), touches.end(), touch) == touches.end()) return;
    auto keep = shared_from_this();
    _trackedTouch.reset();
    cancelTracking();
    sendActionsForControlEvents(ControlEventTouchCancel);
}

bool Control::isKindOfClassNamed(std::string_view name) const {
    return name == "Control" || View::isKindOfClassNamed(name);
}

}  // namespace ui
