#pragma once
// An array of weak references, in insertion order; entries whose object has gone stay and read as nullptr. Every
// operation takes the array's lock.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "Zentile/Events/ZTWeakObject.h"
#include "platform/base/Object.h"

namespace zentile {

class ZTWeakArray : public base::Object {
public:
    static std::shared_ptr<ZTWeakArray> create() { return std::shared_ptr<ZTWeakArray>(new ZTWeakArray); }

    void addObject(const std::weak_ptr<base::Object>& object);
    std::size_t count() const;
    // Raises "NSRangeException" past the end.
    std::shared_ptr<base::Object> objectAtIndex(std::size_t index) const;
    std::shared_ptr<ZTWeakObject> weakObjectAtIndex(std::size_t index) const;
    // The objects in order, nullptr for a gone entry (a snapshot to iterate over).
    std::vector<std::shared_ptr<base::Object>> allObjects() const;

private:
    ZTWeakArray() = default;

    mutable std::mutex _lock;
    std::vector<std::shared_ptr<ZTWeakObject>> _items;
};

}  // namespace zentile
