#include "ui/Device.h"

namespace ui {

std::shared_ptr<Device> Device::currentDevice() {
    static auto* device = new std::shared_ptr<Device>(new Device);
    return *device;
}

}  // namespace ui
