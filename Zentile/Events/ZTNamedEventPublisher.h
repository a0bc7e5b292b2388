#pragma once
// Lists of subscribers (a weak target and an action each) keyed by event name.
//
// Guarantees:
// - Every operation takes the publisher's lock, but no handler ever runs under it: a firing copies the name's list
//   under the lock (a snapshot, in subscription order) and calls the handlers after releasing it. A handler may add,
//   remove or fire on the same publisher, and other threads may use the publisher while handlers run; a change
//   takes effect from the next firing. So handlers of two publishers fired from two threads cannot deadlock on the
//   publishers, and a publisher's lock never orders against the locks its handlers take.
// - Firings from different threads may run at the same time; the handlers of one firing run one after the other,
//   in subscription order. An entry removed (from any thread) before a firing starts is not called by it; one
//   removed while a firing runs may still be called by that firing.
// - At once: each handler runs on the calling thread before the next. Queued: each call is posted to the main run
//   loop and runs in a later pass, in posting order, strictly after the firing call has returned (also when fired
//   from the main thread); a posted call keeps its target and argument alive until it has run, and still runs when
//   the subscriber is removed meanwhile. An exception escaping a queued handler is logged and contained; one
//   escaping an at-once handler reaches the firing caller, unless the firing is a contained one, which logs it and
//   goes on with the next handler.
// - Entries whose target has gone are skipped when firing and stay listed until they are removed
//   (removeSubscribersForTarget(nullptr) removes exactly those).
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Zentile/Events/ZTEventSubscriber.h"
#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTNamedEventPublisher : public base::Object {
public:
    static std::shared_ptr<ZTNamedEventPublisher> publisher();

    // False when the same target (the same object) with the same action is already subscribed under the name.
    bool addSubscriber(const std::string& name, const std::weak_ptr<base::Object>& target, const base::Selector& action);
    // Removes the first entry with that target and action; the name goes with its last entry. False when absent.
    bool removeSubscriber(const std::string& name, const base::Object* target, const base::Selector& action);
    // False when the name has no subscribers; otherwise true, also when every entry was skipped.
    bool fireEvent(const std::string& name, const base::Value& object, bool onMainThread);
    bool fireEvent(const std::string& name, const base::Value& object = {});
    bool fireEventOnMainThread(const std::string& name, const base::Value& object = {});
    // At once, each handler's exception logged and contained.
    bool fireEventContained(const std::string& name, const base::Value& object = {});
    // True while the name has at least one entry, live or gone.
    bool subscriberExists(const std::string& name) const;
    // The number of names with at least one entry.
    std::size_t count() const;
    // Removes every entry whose target is that object, under every name; nullptr removes the gone ones.
    void removeSubscribersForTarget(const base::Object* target);

protected:
    ZTNamedEventPublisher() = default;

private:
    using SubscriberList = std::vector<std::shared_ptr<ZTEventSubscriber>>;
    enum class Delivery { AtOnce, Contained, Queued };

    bool fire(const std::string& name, const base::Value& object, Delivery delivery);

    mutable std::recursive_mutex _lock;
    std::unordered_map<std::string, SubscriberList> _subscribers;
};

}  // namespace zentile
