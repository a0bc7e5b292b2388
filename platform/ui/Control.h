#pragma once
// A control: a view with enabled, selected and highlighted states that sends actions to targets for control
// events. Touch tracking: a touch that begins on an enabled control highlights it (touch down); moving keeps the
// highlight while the touch is within 70 points of the bounds (drag inside or outside); lifting inside sends
// touch up inside (the tap), outside touch up outside. A disabled control takes its touches and ignores them, so
// they do not fall through to the views behind it.
//
// Actions: each target-action pair is called with the control as the argument (a base::Selector of a member
// taking the sender, nothing, or a Value). A pair without a target looks for the first responder in the chain
// from the control up (views, then their controllers) that implements the action. Targets are held weakly.
// Main thread only.
#include <memory>
#include <vector>

#include "platform/base/Selector.h"
#include "platform/ui/View.h"

namespace ui {

// The platform's raw values.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

enum ControlEvents : unsigned {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

class Touch;

class Control : public View {
public:
    static std::shared_ptr<Control> create(const Rect& frame = {});

    bool isEnabled() const { return _enabled; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return _selected; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool highlighted);
    // The combination of the flags above.
    unsigned state() const;
    bool isTracking() const { return _tracking; }

    void addTarget(std::weak_ptr<base::Object> target, base::Selector action, unsigned events);
    // A null target or action matches every target or action.
    void removeTarget(const base::Object* target, const base::Selector& action, unsigned events);
    std::size_t targetActionCount() const { return _actions.size(); }
    void sendActionsForControlEvents(unsigned events);

    // Tracking, for subclasses; locations are in the control's coordinates.
    virtual bool beginTracking(Point location);
    virtual bool continueTracking(Point location);
    virtual void endTracking(Point location);
    virtual void cancelTracking();

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    bool isKindOfClassNamed(std::string_view name) const override;

protected:
    Control() = default;
    // The state changed: redraw or relayout.
    virtual void stateDidChange();
    bool isInsideForTracking(Point location) const;

private:
    struct TargetAction {
        std::weak_ptr<base::Object> target;
        bool hasTarget;
        base::Selector action;
        unsigned events;
    };
    void sendAction(const TargetAction& pair);

    bool _enabled = true;
    bool _selected = false;
    bool _highlighted = false;
    bool _tracking = false;
    bool _inside = false;
    std::weak_ptr<Touch> _trackedTouch;
    std::vector<TargetAction> _actions;
};

}  // namespace ui
