#pragma once
// Process-wide broadcast of named notifications.
//
// Guarantees: observers are called synchronously on the posting thread, in registration order, before
// postNotification returns. Observers are held weakly: a gone observer is skipped and its registrations dropped;
// a live one is kept alive for the length of its call. An observer removed while a notification is being
// delivered (from any thread) is not called from then on. Observers may add, remove and post from inside their
// block; a registration added during a delivery is first called by the next post.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Value.h"

namespace base {

struct Notification {
    std::string name;
    std::shared_ptr<Object> object;  // the sender; may be null
    Dictionary userInfo;
};

class NotificationCenter : public Object {
public:
    using Block = std::function<void(const Notification&)>;

    static std::shared_ptr<NotificationCenter> defaultCenter();
    // A private center (tests, or a part that wants its own).
    static std::shared_ptr<NotificationCenter> create();

    // An empty name observes every name; a null sender observes every sender (matched by identity).
    void addObserver(std::weak_ptr<Object> observer, const std::string& name, const Object* sender, Block block);
    // Removes the observer's registrations for the name, or all of them when the name is empty.
    void removeObserver(const Object* observer, const std::string& name = {});
    void postNotification(const std::string& name, std::shared_ptr<Object> object = nullptr, Dictionary userInfo = {});
    void postNotification(const Notification& notification);

    // Registrations whose observer is still alive.
    std::size_t observerCount() const;

private:
    NotificationCenter() = default;

    struct Registration {
        std::weak_ptr<Object> observer;
        const Object* observerAddress;
        std::string name;
        const Object* sender;
        std::shared_ptr<const Block> block;
        std::shared_ptr<bool> active;  // cleared on removal, read by deliveries in progress
    };

    mutable std::mutex _lock;
    std::vector<Registration> _registrations;
};

}  // namespace base
