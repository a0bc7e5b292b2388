/*
 * Creates the holder through its private constructor, then stores the weak reference in it.
 */
#include "Zentile/Events/ZTWeakObject.h"

namespace zentile {

std::shared_ptr<ZTWeakObject> ZTWeakObject::withObject(const std::weak_ptr<base::Object>& object) {
    auto weak = std::shared_ptr<ZTWeakObject>(new ZTWeakObject);
    weak->_object = object;
    return weak;
}

}  // namespace zentile
