#pragma once
// Facts about the device the application runs on. Safe on any thread.
#include "platform/base/Object.h"

namespace orvix {

class TovDeviceUtilities : public base::Object {
public:
    // The tablet idiom; no when the device reports no idiom.
    static bool isIPad();
    // The phone idiom, and also a device that reports no idiom.
    static bool isIPhone();
    // The main screen is exactly 480 points high.
    static bool isIPhone4s();
    // A phone (by its idiom) held in portrait or upside down.
    static bool isIPhoneInPortraitMode();
    // The main screen's scale is 2 or more.
    static bool hasRetinaDisplay();
    // The operating system's version as a number (major.minor: "9.3" gives 9.3); 0 when it does not read.
    static double osVersion();

private:
    TovDeviceUtilities() = default;
};

}  // namespace orvix
