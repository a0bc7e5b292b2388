/*
 * Keeps a list of registrations under one mutex and delivers a posted notification in two phases.
 * postNotification first collects the matching registrations under the lock, taking a strong
 * reference to each observer, and then calls their blocks with the lock released. Each
 * registration's active flag is shared with such a collected list, so a removal still reaches a
 * post already under way.
 */
#include "platform/base/NotificationCenter.h"

namespace base {

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    static auto* center = new std::shared_ptr<NotificationCenter>(create());  // lives as long as the process
    return *center;
}

std::shared_ptr<NotificationCenter> NotificationCenter::create() {
    return std::shared_ptr<NotificationCenter>(new NotificationCenter);
}

void NotificationCenter::addObserver(std::weak_ptr<Object> observer, const std::string& name, const Object* sender,
                                     Block block) {
    auto strong = observer.lock();
    if (!strong || !block) return;
    std::lock_guard<std::mutex> guard(_lock);
    _registrations.push_back({std::move(observer), strong.get(), name, sender,
                              std::make_shared<const Block>(std::move(block)), std::make_shared<bool>(true)});
}

void NotificationCenter::removeObserver(const Object* observer, const std::string& name) {
    std::vector<Registration> removed;  // blocks are released outside the lock
    // Taken after removed is declared: locals die in reverse order, so the mutex is unlocked
    // before the blocks, whose captures may call back into this center, are destroyed.
    std::lock_guard<std::mutex> guard(_lock);
    for (auto it = _registrations.begin(); it != _registrations.end();) {
        // Compares addresses, so an observer can remove itself even in its destructor, when its
        // weak references have already expired.
        if (it->observerAddress == observer && (name.empty() || it->name == name)) {
            *it->active = false;
            removed.push_back(std::move(*it));
            it = _registrations.erase(it);
        } else {
            ++it;
        }
    }
}

void NotificationCenter::postNotification(const std::string& name, std::shared_ptr<Object> object,
                                          Dictionary userInfo) {
    postNotification(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::postNotification(const Notification& notification) {
    struct Delivery {
        std::shared_ptr<Object> observer;
        std::shared_ptr<const Block> block;
        std::shared_ptr<bool> active;
    };
    std::vector<Delivery> deliveries;
    std::vector<Registration> gone;
    {
        std::lock_guard<std::mutex> guard(_lock);
        for (auto it = _registrations.begin(); it != _registrations.end();) {
            auto observer = it->observer.lock();
            if (!observer) {
                gone.push_back(std::move(*it));
                it = _registrations.erase(it);
                continue;
            }
            bool nameMatches = it->name.empty() || it->name == notification.name;
            bool senderMatches = !it->sender || it->sender == notification.object.get();
            if (nameMatches && senderMatches) deliveries.push_back({std::move(observer), it->block, it->active});
            ++it;
        }
    }
    for (auto& d : deliveries) {
        bool active;
        {
            // The flag is read afresh before each call and the lock dropped again, since a block
            // that posts or removes would otherwise lock the mutex twice.
            std::lock_guard<std::mutex> guard(_lock);
            active = *d.active;
        }
        if (active) (*d.block)(notification);
    }
}

// Registrations of dead observers can stay listed until the next post, so they are left out here.
std::size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> guard(_lock);
    std::size_t count = 0;
    for (const auto& r : _registrations)
        if (!r.observer.expired()) ++count;
    return count;
}

}  // namespace base
