/*
 * Carries touches from an event to gesture recognisers first and to views second, and settles
 * which recognisers may act on a shared touch. Each touch gets a route when it begins, naming the
 * recognisers of its view and the ancestors; later events follow that route until the touch lifts.
 * Recognisers ask for a state through setState, which checks the rivals and the required failures,
 * and enterState carries the change out: it fails rivals, cancels touches in views, sends actions
 * and releases those that waited. Routes and the list of attached recognisers are shared by all
 * recognisers.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

using State = GestureRecognizerState;

// One touch on its way: the recognisers it reaches and what its view has had of it.
struct Route {
    // Weak, so a route keeps neither its touch nor its recognisers alive; routes of vanished
    // touches are swept at the end of deliverEvent.
    std::weak_ptr<Touch> touch;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
    bool viewSeen = false;         // the view got its touchesBegan
    bool cancelledInView = false;  // the view gets nothing more of it
};

// Main thread only, like the touches themselves.
std::vector<Route>& routes() {
    static std::vector<Route> table;
    return table;
}

// The pointer leads into the table's storage, so it must not be kept across anything that adds or
// removes routes.
Route* routeFor(const Touch* touch) {
    for (auto& route : routes())
        if (route.touch.lock().get() == touch) return &route;
    return nullptr;
}

bool contains(const TouchSet& touches, const Touch* touch) {
    return std::any_of(touches.begin(), touches.end(), [&](const auto& t) { return t.get() == touch; });
}

// Every recogniser attached to a view, so that one that fails can release those waiting for it.
std::vector<std::weak_ptr<GestureRecognizer>>& attached() {
    static std::vector<std::weak_ptr<GestureRecognizer>> list;
    return list;
}

}  // namespace

void GestureRecognizer::noteAttached(const Ref& recognizer) {
    auto& list = attached();
    std::erase_if(list, [](const auto& w) { return w.expired(); });
    list.push_back(recognizer);
}

// Takes a plain pointer and compares addresses; entries whose recogniser is already gone are
// dropped on the same pass.
void GestureRecognizer::noteDetached(const GestureRecognizer* recognizer) {
    std::erase_if(attached(), [&](const auto& w) {
        auto r = w.lock();
        return !r || r.get() == recognizer;
    });
}

GestureRecognizer::Ref GestureRecognizer::create(std::weak_ptr<base::Object> target, base::Selector action) {
    auto recognizer = Ref(new GestureRecognizer());
    recognizer->initWithTarget(std::move(target), std::move(action));
    return recognizer;
}

GestureRecognizer::~GestureRecognizer() = default;

// A null action registers nothing, which leaves a recogniser that only changes state.
void GestureRecognizer::initWithTarget(std::weak_ptr<base::Object> target, base::Selector action) {
    if (action) addTarget(std::move(target), std::move(action));
}

// The same pair of target and action is held once, so adding it again does not make the action run
// twice.
void GestureRecognizer::addTarget(std::weak_ptr<base::Object> target, base::Selector action) {
    auto t = target.lock();
    for (const auto& existing : _targets)
        if (existing.target.lock() == t && existing.action == action) return;
    _targets.push_back({std::move(target), std::move(action)});
}

// A null target matches every target and a null action every action; with both null the list is
// emptied.
void GestureRecognizer::removeTarget(const base::Object* target, const base::Selector& action) {
    std::erase_if(_targets, [&](const Target& t) {
        auto held = t.target.lock();
        return (!target || held.get() == target) && (action.isNull() || t.action == action);
    });
}

// Itself is refused: while possible and holding touches it would wait for its own failure.
void GestureRecognizer::requireGestureRecognizerToFail(const Ref& other) {
    if (other && other.get() != this) _requiredToFail.push_back(other);
}

// The states in which touches are still accepted; an ended, cancelled or failed recogniser must be
// reset first.
bool GestureRecognizer::isLive() const {
    return _state == State::Possible || _state == State::Began || _state == State::Changed;
}

// Gives the centre of the held touches: touches at (10, 20) and (30, 40) give (20, 30). With none
// left, the location stored by deliverEvent is used, converted from the root it was taken in when
// both that root and a view are there. The early return also keeps the division below from
// dividing by zero.
Point GestureRecognizer::locationInView(const View* view) const {
    if (_touches.empty()) {
        auto root = _lastRoot.lock();
        return view && root ? view->convertPointFromView(_lastLocation, root.get()) : _lastLocation;
    }
    Point sum{0, 0};
    for (const auto& touch : _touches) {
        Point p = touch->locationInView(view);
        sum.x += p.x;
        sum.y += p.y;
    }
    const double n = static_cast<double>(_touches.size());
    return {sum.x / n, sum.y / n};
}

// An index past the held touches falls back to their centre instead of failing.
Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const {
    if (index >= _touches.size()) return locationInView(view);
    return _touches[index]->locationInView(view);
}

// One consent is enough: this one's delegate is asked first, then the other's, each with its own
// recogniser as the first argument.
bool GestureRecognizer::canRecognizeSimultaneouslyWith(const Ref& other) const {
    auto me = std::const_pointer_cast<GestureRecognizer>(
        std::static_pointer_cast<const GestureRecognizer>(shared_from_this()));
    if (auto d = delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(me, other))
        return true;
    if (auto d = other->delegate(); d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(other, me))
        return true;
    return false;
}

bool GestureRecognizer::sharesTouchWith(const GestureRecognizer& other) const {
    return std::any_of(_touches.begin(), _touches.end(),
                       [&](const auto& t) { return contains(other._touches, t.get()); });
}

// A required recogniser holds this one back only while it could still recognise: enabled,
// possible, and either holding touches or itself pending. An idle one, such as a double tap with
// no finger down, does not block.
bool GestureRecognizer::isWaitingForFailure() const {
    for (const auto& weak : _requiredToFail)
        if (auto other = weak.lock(); other && other->_enabled && other->_state == State::Possible &&
                                      (!other->_touches.empty() || other->_pending))
            return true;
    return false;
}

// The counterpart of isWaitingForFailure: once a required recogniser has begun or ended, its
// failure can no longer come, so this one has to fail.
bool GestureRecognizer::mustFailForRequired() const {
    for (const auto& weak : _requiredToFail)
        if (auto other = weak.lock(); other && (other->_state == State::Began || other->_state == State::Changed ||
                                                other->_state == State::Ended))
            return true;
    return false;
}

// The others that share a touch with this one, from the routes of its touches.
static std::vector<GestureRecognizer::Ref> peersOf(const GestureRecognizer& me) {
    // A route still names recognisers that have let go of the touch, so each candidate's own
    // touches are checked too; one sharing several touches is listed once.
    std::vector<GestureRecognizer::Ref> out;
    for (const auto& touch : me.touches()) {
        auto* route = routeFor(touch.get());
        if (!route) continue;
        for (const auto& weak : route->recognizers) {
            auto other = weak.lock();
            if (!other || other.get() == &me || std::find(out.begin(), out.end(), other) != out.end()) continue;
            if (contains(other->touches(), touch.get())) out.push_back(other);
        }
    }
    return out;
}

// Takes a wish, not a command: the state entered may differ from the one asked for, and a wish
// that does not fit the present state is ignored. Code that must bypass these checks calls
// enterState.
void GestureRecognizer::setState(GestureRecognizerState state) {
    switch (state) {
        case State::Possible: return;  // only reset goes back
        case State::Began:
        case State::Ended: {
            // Already begun, so the contest was won earlier: an end goes straight through and a
            // second Began changes nothing.
            if (_state == State::Began || _state == State::Changed) {
                if (state == State::Ended) enterState(State::Ended);
                return;
            }
            if (_state != State::Possible || !_enabled) return;
            // A continuous recogniser has to begin before it can end; ending from possible means
            // it never recognised.
            if (state == State::Ended && !isDiscrete()) {
                enterState(State::Failed);
                return;
            }
            if (mustFailForRequired()) {
                enterState(State::Failed);
                return;
            }
            auto me = self();
            // Whoever began first keeps the shared touch, unless a delegate lets both run.
            for (const auto& other : peersOf(*this))
                if ((other->_state == State::Began || other->_state == State::Changed) &&
                    !canRecognizeSimultaneouslyWith(other)) {
                    enterState(State::Failed);
                    return;
                }
            // The state stays possible while the wish is stored; otherFailed takes it up again,
            // and entering any state discards it.
            if (isWaitingForFailure()) {
                _pending = true;
                _pendingState = state;
                return;
            }
            enterState(state);
            return;
        }
        case State::Changed:
            if (_state == State::Began || _state == State::Changed) enterState(State::Changed);
            return;
        // Both requests lead to the state that fits: a begun gesture is cancelled, one still
        // possible fails, and a finished one stays as it is.
        case State::Cancelled:
        case State::Failed:
            if (_state == State::Began || _state == State::Changed)
                enterState(State::Cancelled);
            else if (_state == State::Possible)
                enterState(State::Failed);
            return;
    }
}

void GestureRecognizer::enterState(GestureRecognizerState state) {
    auto me = self();  // an action may drop the last other reference
    const State previous = _state;
    // Set before anyone else is told, so that a recogniser released by a rival's failure below
    // already finds this one begun, and waiters see a failure as final.
    _state = state;
    _pending = false;
    // True once per gesture: for Began, or for the Ended of a discrete one. Changed, and an end
    // after Began, skip the contest below.
    const bool starts = previous == State::Possible && (state == State::Began || state == State::Ended);
    if (starts) {
        for (const auto& other : peersOf(*this))
            if (other->_state == State::Possible && !canRecognizeSimultaneouslyWith(other))
                other->setState(State::Failed);
        // Those waiting for this one's failure will not get it (an action may change the list meanwhile).
        for (const auto& weak : std::vector<std::weak_ptr<GestureRecognizer>>(attached()))
            if (auto waiter = weak.lock(); waiter && waiter->_pending &&
                                           std::any_of(waiter->_requiredToFail.begin(), waiter->_requiredToFail.end(),
                                                       [&](const auto& w) { return w.lock() == me; }))
                waiter->setState(State::Failed);
        if (_cancelsTouchesInView) {
            TouchSet seen;
            std::shared_ptr<View> view;
            for (const auto& touch : _touches) {
                auto* route = routeFor(touch.get());
                if (!route || route->cancelledInView) continue;
                // Marked even when the view has not seen the touch yet. A recogniser that starts
                // on the touch's first event thus keeps it from the view entirely; one that starts
                // later, say on lifting, makes the view get touchesCancelled instead of
                // touchesEnded.
                route->cancelledInView = true;
                if (route->viewSeen && touch->view()) seen.push_back(touch);
            }
            // Each view is told of its own touches.
            while (!seen.empty()) {
                auto v = seen.front()->view();
                TouchSet mine;
                for (const auto& t : seen)
                    if (t->view() == v) mine.push_back(t);
                // Removed before the view is called; the front touch is always among them, so the
                // loop comes to an end.
                std::erase_if(seen, [&](const auto& t) { return t->view() == v; });
                auto event = Event::create(mine, mine.front()->timestamp());
                v->touchesCancelled(mine, *event);
            }
        }
    }
    // Rivals have failed and views have been cancelled by now, so an action finds the contest
    // settled. A failure is silent to targets.
    if (state != State::Failed) sendActions();
    if (state == State::Failed) {
        // Walks a copy, since a released waiter runs actions that may attach or detach
        // recognisers.
        for (const auto& weak : std::vector<std::weak_ptr<GestureRecognizer>>(attached()))
            if (auto waiter = weak.lock(); waiter && waiter->_pending)
                for (const auto& w : waiter->_requiredToFail)
                    if (w.lock() == me) {
                        waiter->otherFailed();
                        break;
                    }
    }
    // Reads the current state rather than the argument, because an action may have changed it.
    // While touches are still down the finished state stays, which keeps the recogniser from
    // starting again on them; deliverEvent resets it when the last one lifts.
    if ((_state == State::Ended || _state == State::Cancelled || _state == State::Failed) && _touches.empty())
        reset();
}

// Does nothing while another required recogniser is still undecided. Take a single tap that
// requires a double tap to fail: its Ended is stored when the finger lifts, and the double tap's
// failure brings it here, where it ends and sends its actions.
void GestureRecognizer::otherFailed() {
    if (!_pending || isWaitingForFailure()) return;
    const State wanted = _pendingState;
    _pending = false;
    if (wanted == State::Began && _touches.empty()) {
        enterState(State::Failed);  // its touches are gone meanwhile
        return;
    }
    // Goes through setState again, as a rival may have begun during the wait.
    setState(wanted);
}

void GestureRecognizer::sendActions() {
    auto me = self();
    base::Value sender(std::static_pointer_cast<base::Object>(me));
    // Runs over a copy, so actions may add or remove targets; one removed by an earlier action in
    // this round is still called. Targets that no longer exist are skipped.
    for (const auto& t : std::vector<Target>(_targets))
        if (auto target = t.target.lock()) t.action.perform(*target, sender);
}

// Disabling in mid-gesture cancels it, which targets hear of, or fails it, which releases those
// waiting for it. Enabling again does not pick up touches already down, as recognisers join a
// touch only when its route is made.
void GestureRecognizer::setEnabled(bool enabled) {
    if (enabled == _enabled) return;
    if (enabled) {
        _enabled = true;
        return;
    }
    // Keeps the recogniser alive through the actions, since members are still written afterwards.
    auto me = self();
    if (_state == State::Began || _state == State::Changed)
        enterState(State::Cancelled);
    else if (_state == State::Possible)
        enterState(State::Failed);
    _enabled = false;
    releaseTouches();
}

// The routes still name this recogniser, but deliverEvent hands on only touches found in its own
// list, so emptying that is enough.
void GestureRecognizer::releaseTouches() {
    _touches.clear();
    reset();
}

// The base draws nothing from its touches; if it is still possible when the last one lifts,
// deliverEvent fails it.
void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {}

// The way back to possible; it sends no actions and also drops a stored wish.
void GestureRecognizer::reset() {
    _state = State::Possible;
    _pending = false;
    _touches.clear();
}

// ---- delivery

void GestureRecognizer::deliverEvent(const Event& event) {
    auto& table = routes();
    // New touches take the recognisers of their view and its ancestors, nearest first.
    for (const auto& touch : event.allTouches()) {
        // A touch that already has a route is passed over, so its recognisers are not given it
        // twice.
        if (touch->phase() != TouchPhase::Began || routeFor(touch.get())) continue;
        Route route;
        route.touch = touch;
        for (auto v = touch->view(); v; v = v->superview())
            for (const auto& g : v->gestureRecognizers())
                if (g->_enabled && g->isLive()) {
                    // Both sides are recorded: the route for finding peers, the recogniser's own
                    // list for what it still holds. Disabled or finished recognisers are left out
                    // and do not join this touch later.
                    route.recognizers.push_back(g);
                    g->_touches.push_back(touch);
                }
        table.push_back(std::move(route));
    }

    // The recognisers of the event's touches, in the order their touches appear.
    std::vector<Ref> involved;
    for (const auto& touch : event.allTouches())
        if (auto* route = routeFor(touch.get()))
            for (const auto& weak : route->recognizers)
                if (auto g = weak.lock(); g && std::find(involved.begin(), involved.end(), g) == involved.end())
                    involved.push_back(g);

    for (const auto& g : involved) {
        for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled}) {
            // Asked anew for each phase, because a handler, or a rival that started earlier in
            // this loop, may have failed or disabled this recogniser.
            if (!g->_enabled || !g->isLive()) break;
            TouchSet mine;
            for (const auto& touch : event.allTouches())
                if (touch->phase() == phase && contains(g->_touches, touch.get())) mine.push_back(touch);
            if (mine.empty()) continue;
            switch (phase) {
                case TouchPhase::Began: g->touchesBegan(mine, event); break;
                case TouchPhase::Moved: g->touchesMoved(mine, event); break;
                case TouchPhase::Ended: g->touchesEnded(mine, event); break;
                case TouchPhase::Cancelled: g->touchesCancelled(mine, event); break;
                case TouchPhase::Stationary: break;
            }
        }
        // Stored while lifted touches are still in the list, so a pending tap that fires after the
        // finger is gone can still tell where it was.
        if (!g->_touches.empty()) {
            g->_lastLocation = g->locationInView(nullptr);
            g->_lastRoot = g->_touches.front()->window();
        }
    }

    // The views get the touches no recogniser took from them.
    TouchSet forViews;
    // Must follow the recognisers' turn: a gesture that started in this very event has already
    // marked its touches as withheld.
    for (const auto& touch : event.allTouches()) {
        auto* route = routeFor(touch.get());
        if (route && route->cancelledInView) continue;
        // Noted so that a later cancellation reaches only views that were told of the touch.
        if (route && touch->phase() == TouchPhase::Began) route->viewSeen = true;
        forViews.push_back(touch);
    }
    if (!forViews.empty()) {
        // With nothing withheld the original event is passed on; otherwise views get a new one,
        // whose list lacks the withheld touches.
        if (forViews.size() == event.allTouches().size())
            sendTouchEvent(event);
        else
            sendTouchEvent(*Event::create(std::move(forViews), event.timestamp()));
    }

    // Lifted touches leave their recognisers; one still possible without touches fails, a finished one resets.
    for (const auto& g : involved) {
        std::erase_if(g->_touches, [](const auto& t) {
            return t->phase() == TouchPhase::Ended || t->phase() == TouchPhase::Cancelled;
        });
        if (!g->_touches.empty()) continue;
        // A pending discrete recogniser is spared, for its gesture is complete and only awaits
        // another's failure. A pending continuous one fails, having no touches left to follow.
        if (g->_state == State::Possible && !(g->_pending && g->isDiscrete()))
            g->setState(State::Failed);
        else if (!g->isLive())
            g->reset();
    }
    // Last, because a failure above may release a recogniser that still looks up its peers through
    // these routes.
    std::erase_if(table, [](const Route& route) {
        auto touch = route.touch.lock();
        return !touch || touch->phase() == TouchPhase::Ended || touch->phase() == TouchPhase::Cancelled;
    });
}

}  // namespace ui
