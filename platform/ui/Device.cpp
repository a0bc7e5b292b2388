/*
 * Holds the process-wide device, whose orientation changes are posted only while somebody has
 * asked for them.
 */
#include "platform/ui/Device.h"

#include <unistd.h>

#include "platform/base/NotificationCenter.h"

namespace ui {

std::shared_ptr<Device> Device::currentDevice() {
    // The pointer is never deleted, so the device stays usable while other statics are destroyed
    // at exit.
    static auto* device = new std::shared_ptr<Device>(new Device);
    return *device;
}

void Device::setOrientation(DeviceOrientation orientation) {
    // The exchange lets only the call that really changed the value post.
    if (_orientation.exchange(orientation) == orientation) return;
    if (isGeneratingDeviceOrientationNotifications())
        base::NotificationCenter::defaultCenter()->postNotification(DeviceOrientationDidChangeNotification,
                                                                    shared_from_this());
}

std::string Device::name() const {
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (!_name.empty()) return _name;
    }
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "Device";
    return host;
}

void Device::endGeneratingDeviceOrientationNotifications() {
    int users = _orientationNotificationUsers.load();
    // Retrying from the reloaded count keeps an unmatched end from going below zero.
    while (users > 0 && !_orientationNotificationUsers.compare_exchange_weak(users, users - 1)) {
    }
}

}  // namespace ui
