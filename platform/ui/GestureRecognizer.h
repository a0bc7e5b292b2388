#pragma once
// A gesture recogniser: watches the touches of the view it is attached to (and of every view below it) and turns
// them into a gesture with a state. Subclasses read the touches through the hooks touchesBegan/Moved/Ended/
// Cancelled and move the state with setState; the base arbitrates between recognisers and calls the actions.
//
// States: possible (the start), then either began, changed..., ended (a continuous gesture) or ended at once (a
// discrete one: "recognised"), or cancelled, or failed. Every move to began, changed, ended or cancelled calls
// each target's action with the recogniser; possible and failed call nothing. After ended, cancelled or failed
// the recogniser is reset to possible once none of its touches is down any more.
//
// The rules of arbitration (the window's sendEvent applies them):
// - A touch that begins reaches the enabled recognisers of the view it hit and of that view's ancestors (the
//   view's own first), then the view; the set is fixed for the touch's life. A recogniser that begins or
//   recognises cancels the touches in the view (cancelsTouchesInView, on by default): the view gets
//   touchesCancelled for those it has seen and nothing more of them.
// - Recognisers are exclusive by default: when one begins or recognises, every other one that shares a touch
//   with it and is still possible fails, unless a delegate of either allows the pair
//   (shouldRecognizeSimultaneously, asked both ways). None begins while an excluding one that shares a touch has
//   begun.
// - One that must wait for another's failure (requireGestureRecognizerToFail) holds its beginning (or its
//   recognition) while the other is possible and has touches; it proceeds when that one fails, and fails when
//   that one begins or recognises.
// - One that is still possible when its last touch lifts fails (a discrete one held for another's failure keeps
//   waiting). A continuous recogniser that sets ended or cancelled while possible fails instead (no action).
// - Disabling one that has begun cancels it at once (its action is called); disabling one that is possible
//   fails it. Either way it lets go of its touches and is reset; enabling it again gives it new touches only.
//
// Main thread only. The view is held weakly, targets and the delegate weakly.
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class Event;
class GestureRecognizer;
class View;

// The platform's raw values; "recognised" is ended.
enum class GestureRecognizerState : long {
    Possible = 0,
    Began = 1,
    Changed = 2,
    Ended = 3,
    Cancelled = 4,
    Failed = 5,
    Recognized = Ended,
};

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    // Whether the two may be recognised at the same time; false by default.
    virtual bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const std::shared_ptr<GestureRecognizer>& /*gesture*/, const std::shared_ptr<GestureRecognizer>& /*other*/) {
        return false;
    }
};

class GestureRecognizer : public base::Object {
public:
    using Ref = std::shared_ptr<GestureRecognizer>;

    // The action takes the recogniser (a member with a `const std::shared_ptr<GestureRecognizer>&` or a shared
    // pointer to a subclass), or nothing.
    static Ref create(std::weak_ptr<base::Object> target = {}, base::Selector action = {});
    ~GestureRecognizer() override;

    GestureRecognizerState state() const { return _state; }
    // Subclasses (and tests of the state machine) move the state; the arbitration rules above apply.
    void setState(GestureRecognizerState state);

    void addTarget(std::weak_ptr<base::Object> target, base::Selector action);
    void removeTarget(const base::Object* target, const base::Selector& action);

    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { _delegate = std::move(delegate); }

    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return _cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { _cancelsTouchesInView = cancels; }

    // Holds this recogniser's beginning until the other fails (the other is held weakly).
    void requireGestureRecognizerToFail(const Ref& other);

    // The view it is attached to (View::addGestureRecognizer); nullptr when detached.
    std::shared_ptr<View> view() const { return _view.lock(); }

    // The touches it follows now (that are down), in the order they came down.
    const TouchSet& touches() const { return _touches; }
    std::size_t numberOfTouches() const { return _touches.size(); }
    // The centroid of its touches in the view's coordinates (nullptr: the window's); with no touch down, where
    // they were last.
    Point locationInView(const View* view) const;
    Point locationOfTouch(std::size_t index, const View* view) const;

    // Whether the gesture is discrete (recognised at once, like a tap), as opposed to continuous (began, changed,
    // ended). Continuous by default.
    virtual bool isDiscrete() const { return false; }

    // The delegate's question, asked both ways.
    bool canRecognizeSimultaneouslyWith(const Ref& other) const;

    // ---- for the window's delivery of touch events (see the rules above)
    static void deliverEvent(const Event& event);

protected:
    GestureRecognizer() = default;
    void initWithTarget(std::weak_ptr<base::Object> target, base::Selector action);
    Ref self() { return std::static_pointer_cast<GestureRecognizer>(shared_from_this()); }

    // Subclass hooks: called with its own touches of the event, grouped by phase, while the recogniser is
    // possible, began or changed. The base does nothing.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to possible; subclasses clear their state and call the base.
    virtual void reset();

private:
    friend class View;
    // The list of attached recognisers (View keeps it up to date).
    static void noteAttached(const Ref& recognizer);
    static void noteDetached(const GestureRecognizer* recognizer);
    void setView(std::weak_ptr<View> view) { _view = std::move(view); }
    bool isLive() const;
    // The move of the state once allowed: the actions, cancelling touches in the view, failing the excluded.
    void enterState(GestureRecognizerState state);
    void sendActions();
    bool sharesTouchWith(const GestureRecognizer& other) const;
    // Whether a recogniser it waits for still blocks it (possible with touches).
    bool isWaitingForFailure() const;
    bool mustFailForRequired() const;
    void otherFailed();
    void releaseTouches();

    struct Target {
        std::weak_ptr<base::Object> target;
        base::Selector action;
    };

    GestureRecognizerState _state = GestureRecognizerState::Possible;
    std::weak_ptr<View> _view;
    std::vector<Target> _targets;
    std::weak_ptr<GestureRecognizerDelegate> _delegate;
    bool _enabled = true;
    bool _cancelsTouchesInView = true;
    std::vector<std::weak_ptr<GestureRecognizer>> _requiredToFail;
    TouchSet _touches;
    Point _lastLocation;  // in the root view's coordinates
    std::weak_ptr<View> _lastRoot;
    // A beginning or recognition held for another's failure.
    bool _pending = false;
    GestureRecognizerState _pendingState = GestureRecognizerState::Possible;
};

}  // namespace ui
