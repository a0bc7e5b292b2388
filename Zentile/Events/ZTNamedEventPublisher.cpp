/*
 * Keeps a list of subscribers for each event name and delivers a value to them. Adding and
 * removing edit the lists under one recursive lock; the public firing methods differ only in the
 * delivery they pass to fire, which works from a copy of the list. A name stays in the map only
 * while its list has entries, and subscriberExists, count and the false result of a firing rest on
 * that.
 */
#include "Zentile/Events/ZTNamedEventPublisher.h"

#include "Zentile/Events/ZTMainThreadCall.h"

namespace zentile {

std::shared_ptr<ZTNamedEventPublisher> ZTNamedEventPublisher::publisher() {
    return std::shared_ptr<ZTNamedEventPublisher>(new ZTNamedEventPublisher);
}

bool ZTNamedEventPublisher::addSubscriber(const std::string& name, const std::weak_ptr<base::Object>& target,
                                          const base::Selector& action) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // This may create the list. A duplicate can only be found in a list that already had entries,
    // so the early return leaves no empty one behind.
    auto& list = _subscribers[name];
    const base::Object* object = target.lock().get();
    // An expired target has no object to compare, so its entry is appended without a duplicate
    // check.
    for (const auto& entry : list)
        if (object && entry->hasLiveTarget(object) && entry->action() == action) return false;
    list.push_back(ZTEventSubscriber::eventWithTarget(target, action));
    return true;
}

bool ZTNamedEventPublisher::removeSubscriber(const std::string& name, const base::Object* target,
                                             const base::Selector& action) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    auto it = _subscribers.find(name);
    if (it == _subscribers.end()) return false;
    auto& list = it->second;
    // A live entry first: a gone object's address may have been reused by the caller.
    auto match = list.end();
    for (auto e = list.begin(); e != list.end() && match == list.end(); ++e)
        if (target && (*e)->hasLiveTarget(target) && (*e)->action() == action) match = e;
    // Reached without a live match: a gone entry is found by the address it had, and nullptr takes
    // the first gone entry with this action.
    for (auto e = list.begin(); e != list.end() && match == list.end(); ++e)
        if (!(*e)->target() && (*e)->hasTarget(target) && (*e)->action() == action) match = e;
    if (match == list.end()) return false;
    list.erase(match);
    if (list.empty()) _subscribers.erase(it);
    return true;
}

bool ZTNamedEventPublisher::fire(const std::string& name, const base::Value& object, Delivery delivery) {
    SubscriberList snapshot;
    {
        std::lock_guard<std::recursive_mutex> guard(_lock);
        auto it = _subscribers.find(name);
        if (it == _subscribers.end()) return false;
        // Copying the shared pointers keeps each entry alive through the loop even when a handler
        // removes it.
        snapshot = it->second;
    }
    for (const auto& entry : snapshot) {
        // Held until delivery is done, so a handler that drops the last other reference to the
        // target does not destroy it in the middle of its own call.
        auto target = entry->target();
        if (!target || !entry->action().implementedBy(*target)) continue;
        switch (delivery) {
            case Delivery::AtOnce:
                entry->action().perform(*target, object);
                break;
            case Delivery::Contained:
                ZTRunContained([&] { entry->action().perform(*target, object); },
                               "Event handler " + entry->action().name());
                break;
            case Delivery::Queued:
                // Captured by value, since the entry and the caller's argument may be gone when
                // the loop runs this. The contained call above can capture by reference because it
                // finishes before the loop moves on.
                ZTPostToMainThread([target, action = entry->action(), object] { action.perform(*target, object); },
                                   "Event handler " + entry->action().name());
                break;
        }
    }
    return true;
}

bool ZTNamedEventPublisher::fireEvent(const std::string& name, const base::Value& object, bool onMainThread) {
    return fire(name, object, onMainThread ? Delivery::Queued : Delivery::AtOnce);
}

bool ZTNamedEventPublisher::fireEvent(const std::string& name, const base::Value& object) {
    return fire(name, object, Delivery::AtOnce);
}

bool ZTNamedEventPublisher::fireEventOnMainThread(const std::string& name, const base::Value& object) {
    return fire(name, object, Delivery::Queued);
}

bool ZTNamedEventPublisher::fireEventContained(const std::string& name, const base::Value& object) {
    return fire(name, object, Delivery::Contained);
}

bool ZTNamedEventPublisher::subscriberExists(const std::string& name) const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _subscribers.count(name) != 0;
}

std::size_t ZTNamedEventPublisher::count() const {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    return _subscribers.size();
}

void ZTNamedEventPublisher::removeSubscribersForTarget(const base::Object* target) {
    std::lock_guard<std::recursive_mutex> guard(_lock);
    // Survivors go into a fresh map, so emptied names are not carried over: with a = [x] and b =
    // [x, y], removing x leaves only b = [y].
    std::unordered_map<std::string, SubscriberList> kept;
    for (const auto& [name, list] : _subscribers) {
        SubscriberList remaining;
        for (const auto& entry : list)
            if (!entry->hasTarget(target)) remaining.push_back(entry);
        if (!remaining.empty()) kept.emplace(name, std::move(remaining));
    }
    _subscribers = std::move(kept);
}

}  // namespace zentile
