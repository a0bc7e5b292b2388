#pragma once
// Makes gesture listeners by name for the gesture manager. The base knows no name and returns none; the viewer's
// factory (OrvixGestureListenerFactory) knows the viewer's listeners.
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace orvix {

class TOVGestureListener;

class TOVGestureListenerFactory : public base::Object {
public:
    using Ref = std::shared_ptr<TOVGestureListenerFactory>;

    static Ref create();

    virtual std::shared_ptr<TOVGestureListener> newGestureListener(const std::string& name);

protected:
    TOVGestureListenerFactory() = default;
};

}  // namespace orvix
