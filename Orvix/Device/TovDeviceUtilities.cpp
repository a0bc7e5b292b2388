/*
 * Answers yes-or-no questions and a version number from the platform's current device and main
 * screen, read anew at each call with nothing stored.
 */
#include "Orvix/Device/TovDeviceUtilities.h"

#include <cstdlib>
#include <string>

#include "platform/ui/Device.h"
#include "platform/graphics/Screen.h"

namespace orvix {

bool TovDeviceUtilities::isIPad() { return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

bool TovDeviceUtilities::isIPhone() {
    auto idiom = ui::Device::currentDevice()->userInterfaceIdiom();
    return idiom == ui::UserInterfaceIdiom::Phone || idiom == ui::UserInterfaceIdiom::Unspecified;
}

bool TovDeviceUtilities::isIPhone4s() { return ui::Screen::mainScreen()->bounds().height() == 480.0; }

bool TovDeviceUtilities::isIPhoneInPortraitMode() {
    auto device = ui::Device::currentDevice();
    // Stricter than isIPhone: a device that reports no idiom counts as a phone there but gives
    // false here.
    if (device->userInterfaceIdiom() != ui::UserInterfaceIdiom::Phone) return false;
    auto orientation = device->orientation();
    // The other orientations, lying flat included, give false.
    return orientation == ui::DeviceOrientation::Portrait || orientation == ui::DeviceOrientation::PortraitUpsideDown;
}

bool TovDeviceUtilities::hasRetinaDisplay() { return ui::Screen::mainScreen()->scale() >= 2.0; }

double TovDeviceUtilities::osVersion() {
    // "9.3.5" reads as 9.3, as the platform's own number reading of the version text does.
    std::string text = ui::Device::currentDevice()->systemVersion();
    // Reading stops at the second point, and the null end pointer means the unread rest is
    // ignored.
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace orvix
