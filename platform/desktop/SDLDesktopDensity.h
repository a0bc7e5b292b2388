#pragma once
// The density of the desktop that the windows open on, in whole pixels a point (a point is 1/96 inch on a desktop),
// 1 to 4, as the desktop itself sets it: on X the "Xft.dpi" resource (which a high-density desktop sets through
// xrdb), else the X screen's physical size; else SDL's reading of the display; 1 when none of them tells. SDL alone
// knows nothing of the resource and, on many X servers, nothing of the size. Main thread only.
#include <optional>
#include <string>

namespace ui {

class SDLDesktopDensity {
public:
    // Read from the X display of that name (":1"), by the resource, then the physical size; nullopt when the
    // display cannot be opened or tells neither.
    static std::optional<double> fromXDisplay(const std::string& name);
    // The density where the windows open: the X display's ($DISPLAY) when SDL runs on X, else SDL's, else 1.
    static double current();
};

}  // namespace ui
