/*
 * Gives objects readable names, identity comparison and key-value observing. The observer list
 * lives behind an atomic pointer that stays null until addObserver calls makeObservations; the
 * other observing methods treat null as no observers. Once made, the list is guarded by its own
 * mutex and lasts until the destructor deletes it. didChangeValueForKey copies the matching
 * callbacks under that mutex and calls them after releasing it, so a callback can add or remove
 * observers.
 */
#include "platform/base/Object.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <typeinfo>

namespace base {


std::string demangledClassName(const char* mangled) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // __cxa_demangle allocates with malloc, so this must be free, which also accepts the null left
    // by a failed demangling.
    std::free(demangled);
    // The framework's and the application's namespaces are left out everywhere in the name, template arguments
    // included, so that a class reads in logs and descriptions as it always has.
    for (const char* layer : {"zentile::", "orvix::"}) {
        const std::string_view prefix(layer);
        for (auto at = name.find(prefix); at != std::string::npos; at = name.find(prefix, at)) {
            // A match inside a longer name or below another namespace is skipped: only a prefix
            // that starts a qualified name is cut.
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(name[at - 1])) || name[at - 1] == '_' ||
                           name[at - 1] == ':')) {
                at += prefix.size();
                continue;
            }
            name.erase(at, prefix.size());
        }
    }
    // Drop template arguments' namespaces only at the outermost level.
    auto angle = name.find('<');
    // The search ends at the first '<', so "base::Box<base::Item>" becomes "Box<base::Item>" and
    // not "Item>".
    auto scope = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
    if (scope != std::string::npos) name = name.substr(scope + 2);
    return name;
}

std::string Object::className() const { return demangledClassName(typeid(*this).name()); }

std::string Object::description() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ": %p>", static_cast<const void*>(this));
    return "<" + className() + buffer;
}

bool Object::isEqual(const Object* other) const { return other == this; }

// Follows the address as isEqual does; a class that overrides isEqual to compare by value must
// override this too, or equal objects hash differently.
std::size_t Object::hash() const { return std::hash<const void*>{}(this); }

struct Object::Observations {
    struct Observation {
        std::weak_ptr<Object> observer;
        const Object* observerAddress;
        std::string keyPath;
        ObserverCallback callback;
    };
    std::mutex lock;
    std::vector<Observation> list;
};

Object::~Object() { delete _observations.load(std::memory_order_acquire); }

Object::Observations* Object::observations() const { return _observations.load(std::memory_order_acquire); }

Object::Observations& Object::makeObservations() {
    if (auto existing = observations()) return *existing;
    auto fresh = new Observations;
    Observations* expected = nullptr;
    // Two threads may both get here with a fresh store; the exchange lets one win, and on failure
    // writes the winner's pointer into expected.
    if (_observations.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;  // another thread made it first
    return *expected;
}

void Object::addObserver(const std::shared_ptr<Object>& observer, const std::string& keyPath, ObserverCallback callback) {
    if (!observer || !callback) return;
    auto& store = makeObservations();
    std::lock_guard<std::mutex> guard(store.lock);
    store.list.push_back({observer, observer.get(), keyPath, std::move(callback)});
}

void Object::removeObserver(const Object* observer, const std::string& keyPath) {
    auto store = observations();
    if (!store) return;
    std::lock_guard<std::mutex> guard(store->lock);
    std::erase_if(store->list, [&](const Observations::Observation& o) {
        return o.observerAddress == observer && (keyPath.empty() || o.keyPath == keyPath);
    });
}

bool Object::hasObservers(const std::string& keyPath) const {
    auto store = observations();
    if (!store) return false;
    std::lock_guard<std::mutex> guard(store->lock);
    for (const auto& o : store->list)
        if (o.keyPath == keyPath && !o.observer.expired()) return true;
    return false;
}

// Observers hear of a change only after it, so there is nothing to do here.
void Object::willChangeValueForKey(const std::string&) {}

void Object::didChangeValueForKey(const std::string& key) {
    auto store = observations();
    if (!store) return;
    std::vector<std::pair<std::shared_ptr<Object>, ObserverCallback>> toCall;
    {
        std::lock_guard<std::mutex> guard(store->lock);
        std::erase_if(store->list, [](const Observations::Observation& o) { return o.observer.expired(); });
        for (const auto& o : store->list)
            if (o.keyPath == key)
                if (auto strong = o.observer.lock()) toCall.emplace_back(std::move(strong), o.callback);
    }
    // Runs on copies, with strong references keeping the observers alive; a removal made by one
    // callback takes effect only from the next change.
    for (auto& [observer, callback] : toCall) callback(*this, key);
}

}  // namespace base
