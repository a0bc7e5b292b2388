#pragma once
// Turns the interface with the device. When the device's orientation changes to one the interface can take
// (portrait, upside down, either landscape; face up and face down leave it as it is), the key window turns only
// if the top navigation controller agrees (shouldAutorotate of the last navigation controller on the key window's
// chain of presented screens, else of its root screen) and the orientation is one the window supports (the
// application delegate's mask for the window, else the root screen's). Turning sets the application's status-bar
// orientation and, between portrait and landscape, swaps the main screen's width and height and sizes every window
// that covered it to the new bounds.
//
// follow() begins generating the device's orientation notifications and observes them; stopFollowing() ends that.
// Main thread only.
#include "platform/ui/InterfaceOrientation.h"

namespace ui {

class InterfaceRotation {
public:
    static void follow();
    static void stopFollowing();
    // What a change of the device's orientation does; answers whether the interface turned.
    static bool deviceOrientationDidChange(DeviceOrientation orientation);
    // The next orientation a quarter turn clockwise (portrait, landscape left, upside down, landscape right).
    static DeviceOrientation quarterTurn(DeviceOrientation orientation);
};

}  // namespace ui
