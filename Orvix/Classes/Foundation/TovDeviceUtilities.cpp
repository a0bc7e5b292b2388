#include "Foundation/TovDeviceUtilities.h"

#include <cstdlib>
#include <string>

#include "ui/Device.h"

double TovDeviceUtilities::osVersion() {
    // "9.3.5" reads as 9.3, as the platform's own number reading of the version text does.
    std::string text = ui::Device::currentDevice()->systemVersion();
    return std::strtod(text.c_str(), nullptr);
}
