#pragma once
// Facts about the device the application runs on. Safe on any thread.
#include "base/Object.h"

class TovDeviceUtilities : public base::Object {
public:
    // The operating system's version as a number (major.minor: "9.3" gives 9.3); 0 when it does not read.
    static double osVersion();

private:
    TovDeviceUtilities() = default;
};
