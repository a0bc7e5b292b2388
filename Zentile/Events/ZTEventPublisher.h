#pragma once
// One multicast event: subscribers are weak targets with an action, fired at once on the caller's thread or
// queued to the main thread. The guarantees are those of ZTNamedEventPublisher, under the one name
// "ZTEventHandler".
#include <cstddef>
#include <memory>

#include "Zentile/Events/ZTNamedEventPublisher.h"
#include "platform/base/Object.h"
#include "platform/base/Selector.h"
#include "platform/base/Value.h"

namespace zentile {

class ZTEventPublisher : public base::Object {
public:
    static std::shared_ptr<ZTEventPublisher> eventPublisher();
    static std::shared_ptr<ZTEventPublisher> create() { return eventPublisher(); }

    bool addSubscriber(const std::weak_ptr<base::Object>& target, const base::Selector& action);
    bool removeSubscriber(const base::Object* target, const base::Selector& action);
    bool fireEvent(const base::Value& object = {});
    bool fireEventOnMainThread(const base::Value& object = {});
    // At once, each handler's exception logged and contained.
    bool fireEventContained(const base::Value& object = {});
    // 1 while the event has any entry (live or gone), 0 otherwise.
    std::size_t count() const;
    void removeSubscribersForTarget(const base::Object* target);

private:
    ZTEventPublisher();

    std::shared_ptr<ZTNamedEventPublisher> _subscribers;
};

}  // namespace zentile
