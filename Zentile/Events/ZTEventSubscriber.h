#pragma once
// One subscription: a target held weakly and the action called on it with the event's argument.
//
// No lock: its publisher guards it.
#include <memory>

#include "platform/base/Object.h"
#include "platform/base/Selector.h"

namespace zentile {

class ZTEventSubscriber : public base::Object {
public:
    static std::shared_ptr<ZTEventSubscriber> eventWithTarget(const std::weak_ptr<base::Object>& target,
                                                              const base::Selector& action);
    static std::shared_ptr<ZTEventSubscriber> create(const std::weak_ptr<base::Object>& target,
                                                     const base::Selector& action) {
        return eventWithTarget(target, action);
    }

    // nullptr once the target has gone.
    std::shared_ptr<base::Object> target() const { return _target.lock(); }
    const base::Selector& action() const { return _action; }

    // Whether this entry's target is `object`: the live target when there is one; once the target has gone, the
    // address it had, so that an object can still remove itself while it is being destroyed. nullptr matches
    // exactly the entries whose target has gone.
    bool hasTarget(const base::Object* object) const;
    // The same object is the live target.
    bool hasLiveTarget(const base::Object* object) const;

private:
    ZTEventSubscriber(const std::weak_ptr<base::Object>& target, const base::Selector& action);

    std::weak_ptr<base::Object> _target;
    base::Selector _action;
    const base::Object* _targetAddress;
};

}  // namespace zentile
