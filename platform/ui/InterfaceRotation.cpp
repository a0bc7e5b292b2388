/*
 * Carries a device turn through to the key window. While following, each orientation notification
 * is mapped to an interface orientation, tested against the controllers and the supported mask,
 * and only then applied to the status bar and the screen bounds. The status-bar orientation serves
 * as the record of how the interface stands now, so a repeated notification changes nothing.
 */
#include "platform/ui/InterfaceRotation.h"
#include "platform/ui/SizeTransition.h"

#include <memory>
#include <optional>

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/graphics/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// An empty object that gives the notification center an observer to identify; holding one also
// marks that following is on.
struct Follower : base::Object {};

std::shared_ptr<Follower>& follower() {
    static auto* f = new std::shared_ptr<Follower>;  // main thread only, for the process's life
    return *f;
}

// The device turned left shows the interface's right side up, as on the platform.
std::optional<InterfaceOrientation> interfaceOrientationFor(DeviceOrientation orientation) {
    // The names cross but the raw values agree: device LandscapeLeft and interface LandscapeRight
    // are both 3.
    switch (orientation) {
        case DeviceOrientation::Portrait: return InterfaceOrientation::Portrait;
        case DeviceOrientation::PortraitUpsideDown: return InterfaceOrientation::PortraitUpsideDown;
        case DeviceOrientation::LandscapeLeft: return InterfaceOrientation::LandscapeRight;
        case DeviceOrientation::LandscapeRight: return InterfaceOrientation::LandscapeLeft;
        default: return std::nullopt;
    }
}

// Later matches overwrite earlier ones, so the navigation controller nearest the top wins; the
// result is null only when the window has no root.
std::shared_ptr<ViewController> topNavigationController(const Window& window) {
    std::shared_ptr<ViewController> found = window.rootViewController();
    for (auto screen = window.rootViewController(); screen; screen = screen->presentedViewController())
        if (std::dynamic_pointer_cast<NavigationController>(screen)) found = screen;
    return found;
}

}  // namespace

void InterfaceRotation::follow() {
    // A second call does nothing, which keeps the begin and end calls on the device paired.
    if (follower()) return;
    follower() = std::make_shared<Follower>();
    auto device = Device::currentDevice();
    device->beginGeneratingDeviceOrientationNotifications();
    base::NotificationCenter::defaultCenter()->addObserver(
        follower(), DeviceOrientationDidChangeNotification, device.get(),
        [](const base::Notification&) { deviceOrientationDidChange(Device::currentDevice()->orientation()); });
}

void InterfaceRotation::stopFollowing() {
    if (!follower()) return;
    // The observer is removed by its pointer, so this comes before the reset.
    base::NotificationCenter::defaultCenter()->removeObserver(follower().get());
    follower().reset();
    Device::currentDevice()->endGeneratingDeviceOrientationNotifications();
}

bool InterfaceRotation::deviceOrientationDidChange(DeviceOrientation orientation) {
    auto target = interfaceOrientationFor(orientation);
    auto application = Application::sharedApplication();
    auto window = application->keyWindow();
    if (!target || !window || application->statusBarOrientation() == *target) return false;
    auto top = topNavigationController(*window);
    if (top && !top->shouldAutorotate()) return false;
    unsigned long mask = 0;
    if (auto delegate = application->delegate())
        mask = delegate->applicationSupportedInterfaceOrientationsForWindow(*application, window.get());
    // A zero mask from the delegate counts as no answer; if there is no root either, it stays zero
    // and every turn is refused.
    if (mask == 0 && window->rootViewController()) mask = window->rootViewController()->supportedInterfaceOrientations();
    // For LandscapeRight, raw value 3, this tests bit 8; a portrait-only mask of 2 refuses it.
    if (!(mask & (1ul << static_cast<long>(*target)))) return false;

    // Read before the new orientation is stored, or the comparison below would never see a
    // difference.
    const bool wasLandscape = isLandscape(application->statusBarOrientation());
    application->setStatusBarOrientation(*target);
    if (wasLandscape != isLandscape(*target)) {
        // A 320 by 480 screen becomes 480 by 320; a half turn skips this and only asks for layout.
        const Rect old = Screen::mainScreen()->bounds();
        transitionMainScreenToBounds(Rect::make(0, 0, old.height(), old.width()));
    }
    window->setNeedsLayout();
    return true;
}

// Four calls from portrait return to it; face up, face down and unknown also go to portrait.
DeviceOrientation InterfaceRotation::quarterTurn(DeviceOrientation orientation) {
    switch (orientation) {
        case DeviceOrientation::Portrait: return DeviceOrientation::LandscapeLeft;
        case DeviceOrientation::LandscapeLeft: return DeviceOrientation::PortraitUpsideDown;
        case DeviceOrientation::PortraitUpsideDown: return DeviceOrientation::LandscapeRight;
        default: return DeviceOrientation::Portrait;
    }
}

}  // namespace ui
