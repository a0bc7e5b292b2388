#pragma once
// The device: its interface idiom, its physical orientation and the version of its operating system, all settable
// (the headless platform has no hardware to ask), and its name. Starts as a phone held in portrait, on system
// version "9.0". Safe on any thread.
//
// While orientation notifications are being generated (begin/end calls nest), a change of the orientation posts
// DeviceOrientationDidChangeNotification with the device as its object, synchronously on the thread that set it.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Object.h"
#include "platform/ui/InterfaceOrientation.h"

namespace ui {

inline constexpr const char* DeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

enum class UserInterfaceIdiom : long { Unspecified = -1, Phone = 0, Pad = 1 };

class Device : public base::Object {
public:
    static std::shared_ptr<Device> currentDevice();

    UserInterfaceIdiom userInterfaceIdiom() const { return _idiom.load(); }
    void setUserInterfaceIdiom(UserInterfaceIdiom idiom) { _idiom = idiom; }
    DeviceOrientation orientation() const { return _orientation.load(); }
    void setOrientation(DeviceOrientation orientation);
    void beginGeneratingDeviceOrientationNotifications() { ++_orientationNotificationUsers; }
    void endGeneratingDeviceOrientationNotifications();
    bool isGeneratingDeviceOrientationNotifications() const { return _orientationNotificationUsers.load() > 0; }
    // Whether applications may run in the background: always on the desktop.
    bool isMultitaskingSupported() const { return true; }
    // Dotted text ("9.3").
    std::string systemVersion() const {
        std::lock_guard<std::mutex> guard(_lock);
        return _systemVersion;
    }
    void setSystemVersion(std::string version) {
        std::lock_guard<std::mutex> guard(_lock);
        _systemVersion = std::move(version);
    }
    // The name the user knows the device by: the host's name on the desktop, unless one was set.
    std::string name() const;
    void setName(std::string name) {
        std::lock_guard<std::mutex> guard(_lock);
        _name = std::move(name);
    }

private:
    Device() = default;

    std::atomic<UserInterfaceIdiom> _idiom{UserInterfaceIdiom::Phone};
    std::atomic<DeviceOrientation> _orientation{DeviceOrientation::Portrait};
    mutable std::mutex _lock;
    std::string _systemVersion = "9.0";
    std::string _name;
    std::atomic<int> _orientationNotificationUsers{0};
};

}  // namespace ui
