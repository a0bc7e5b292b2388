/*
 * Wraps a weak pointer in an object of its own, which can be shared and pointed at something else
 * later.
 */
#pragma once
// One weak reference.
#include <memory>

#include "platform/base/Object.h"

namespace zentile {

class ZTWeakObject : public base::Object {
public:
    static std::shared_ptr<ZTWeakObject> withObject(const std::weak_ptr<base::Object>& object);
    static std::shared_ptr<ZTWeakObject> create(const std::weak_ptr<base::Object>& object) { return withObject(object); }

    std::shared_ptr<base::Object> object() const { return _object.lock(); }
    // Whoever shares this holder sees the new object; no lock guards the change.
    void setObject(const std::weak_ptr<base::Object>& object) { _object = object; }

private:
    ZTWeakObject() = default;

    std::weak_ptr<base::Object> _object;
};

}  // namespace zentile
