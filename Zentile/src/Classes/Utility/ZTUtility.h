#pragma once
// Stateless utilities: the two clocks every timing in the framework uses, a run-loop sleep, and screen sizes.
//
// The clocks read the installed base::Clock (a VirtualClock in tests) and are safe on any thread. sleep() serves
// only the calling thread's run loop: on the main thread it keeps the interface alive while it waits.
#include <cstdint>

#include "base/Object.h"

// The platform's interface orientations.
enum ZTInterfaceOrientation : std::intptr_t {
    ZTInterfaceOrientationPortrait = 1,
    ZTInterfaceOrientationPortraitUpsideDown = 2,
    ZTInterfaceOrientationLandscapeRight = 3,
    ZTInterfaceOrientationLandscapeLeft = 4,
};

class ZTUtility : public base::Object {
public:
    static bool isPortrait(std::intptr_t orientation) { return !isLandscape(orientation); }
    static bool isLandscape(std::intptr_t orientation) {
        return orientation == ZTInterfaceOrientationLandscapeRight || orientation == ZTInterfaceOrientationLandscapeLeft;
    }
    static double statusbarHeight() { return 20.0; }
    static double toolbarHeight() { return 44.0; }
    static double tabbarHeight() { return 49.0; }

    // The monotonic media clock, in seconds.
    static double timestamp();
    // The same clock in whole milliseconds: never decreases, advances 1000 per second.
    static std::int64_t longTimestamp();
    // Runs the calling thread's run loop until that much time has passed by the installed clock; timers and
    // posted work keep being served meanwhile.
    static void sleep(double seconds);

private:
    ZTUtility() = default;
};
