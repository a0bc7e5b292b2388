/*
 * Stores holders of weak references behind one mutex and turns them into strong pointers when
 * read, either one by index or all in a single pass under the lock.
 */
#include "Zentile/Events/ZTWeakArray.h"

#include <string>

#include "platform/base/Exception.h"

namespace zentile {

void ZTWeakArray::addObject(const std::weak_ptr<base::Object>& object) {
    std::lock_guard<std::mutex> guard(_lock);
    _items.push_back(ZTWeakObject::withObject(object));
}

std::size_t ZTWeakArray::count() const {
    std::lock_guard<std::mutex> guard(_lock);
    return _items.size();
}

std::shared_ptr<ZTWeakObject> ZTWeakArray::weakObjectAtIndex(std::size_t index) const {
    std::lock_guard<std::mutex> guard(_lock);
    // Also rejects an index equal to the size: with two items, index 2 throws and reports [0 ..
    // 2).
    if (index >= _items.size())
        throw base::Exception(base::NSRangeException, "-[ZTWeakArray objectAtIndex:]: index " + std::to_string(index) +
                                                          " beyond bounds [0 .. " + std::to_string(_items.size()) + ")");
    return _items[index];
}

std::shared_ptr<base::Object> ZTWeakArray::objectAtIndex(std::size_t index) const {
    // The mutex is not recursive, so this must not take it around the call, which locks it itself.
    return weakObjectAtIndex(index)->object();
}

std::vector<std::shared_ptr<base::Object>> ZTWeakArray::allObjects() const {
    std::lock_guard<std::mutex> guard(_lock);
    std::vector<std::shared_ptr<base::Object>> objects;
    objects.reserve(_items.size());
    // A gone object still adds its nullptr, so positions here equal the array's indexes.
    for (const auto& item : _items) objects.push_back(item->object());
    return objects;
}

}  // namespace zentile
