#pragma once
// The root of every class of the system.
//
// Objects are shared (std::shared_ptr) and may be referenced weakly (std::weak_ptr). Derived classes make their
// constructors private and offer static create(...) factories that construct and then run the init steps, so
// weak_from_this() already works inside init.
//
// Key-value observing: a setter of an observable property calls willChangeValueForKey / didChangeValueForKey;
// observers registered for that key are called on the thread of the setter, after the change, in registration
// order. Observers are held weakly: a gone observer is skipped and dropped.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace base {

template <class T>
using Ref = std::shared_ptr<T>;
template <class T>
using WeakRef = std::weak_ptr<T>;

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object();

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // "<ClassName: 0x...>" unless a class says more.
    virtual std::string description() const;
    // Identity unless a class compares by value.
    virtual bool isEqual(const Object* other) const;
    virtual std::size_t hash() const;

    // The demangled C++ class name of the dynamic type (without namespaces).
    std::string className() const;

    using ObserverCallback = std::function<void(Object& object, const std::string& keyPath)>;
    void addObserver(const std::shared_ptr<Object>& observer, const std::string& keyPath, ObserverCallback callback);
    // Removes the observer's registrations for keyPath, or all of them when keyPath is empty.
    void removeObserver(const Object* observer, const std::string& keyPath = {});
    bool hasObservers(const std::string& keyPath) const;

    void willChangeValueForKey(const std::string& key);
    void didChangeValueForKey(const std::string& key);

protected:
    Object() = default;

private:
    struct Observations;
    // Made on the first registration: most objects (every node of a state tree) are never observed, so they carry
    // one pointer instead of a lock and a list.
    Observations* observations() const;
    Observations& makeObservations();

    std::atomic<Observations*> _observations{nullptr};
};

// Demangles a type name and drops namespaces ("base::Timer" -> "Timer").
std::string demangledClassName(const char* mangled);

}  // namespace base
