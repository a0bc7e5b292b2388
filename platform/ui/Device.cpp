#include "ui/Device.h"

#include "base/NotificationCenter.h"

namespace ui {

std::shared_ptr<Device> Device::currentDevice() {
    static auto* device = new std::shared_ptr<Device>(new Device);
    return *device;
}

void Device::setOrientation(DeviceOrientation orientation) {
    if (_orientation.exchange(orientation) == orientation) return;
    if (isGeneratingDeviceOrientationNotifications())
        base::NotificationCenter::defaultCenter()->postNotification(DeviceOrientationDidChangeNotification,
                                                                    shared_from_this());
}

void Device::endGeneratingDeviceOrientationNotifications() {
    int users = _orientationNotificationUsers.load();
    while (users > 0 && !_orientationNotificationUsers.compare_exchange_weak(users, users - 1)) {
    }
}

}  // namespace ui
