#pragma once
// The device: its interface idiom and its physical orientation, both settable (the headless platform has no
// hardware to ask). Starts as a phone held in portrait. Safe on any thread.
#include <atomic>
#include <memory>

#include "base/Object.h"
#include "ui/InterfaceOrientation.h"

namespace ui {

enum class UserInterfaceIdiom : long { Unspecified = -1, Phone = 0, Pad = 1 };

class Device : public base::Object {
public:
    static std::shared_ptr<Device> currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const { return _idiom.load(); }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { _idiom = idiom; }
    DeviceOrientation orientation() const { return _orientation.load(); }
    void setOrientation(DeviceOrientation orientation) { _orientation = orientation; }

private:
    Device() = default;

    std::atomic<UserInterfaceIdiom> _idiom{UserInterfaceIdiom::Phone};
    std::atomic<DeviceOrientation> _orientation{DeviceOrientation::Portrait};
};

}  // namespace ui
