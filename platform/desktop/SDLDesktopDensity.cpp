/*
 * Turns a dots-per-inch reading into a whole scale, asking one source after another until one
 * gives a usable value. Each source reports nullopt rather than a default, which is what lets
 * current and fromXDisplay fall through to the next.
 */
#include "platform/desktop/SDLDesktopDensity.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace ui {

namespace {

constexpr double kPointsPerInch = 96;
constexpr double kLargest = 4;

std::optional<double> scaleOf(double dotsPerInch) {
    if (!std::isfinite(dotsPerInch) || dotsPerInch <= 0) return std::nullopt;
    // Halves round up: 144 dpi is 1.5 and gives 2, while 120 dpi is 1.25 and gives 1.
    return std::clamp(std::round(dotsPerInch / kPointsPerInch), 1.0, kLargest);
}

// The "Xft.dpi" resource of the display's resource database (the root window's RESOURCE_MANAGER), as xrdb loads it.
std::optional<double> resourceDotsPerInch(Display* display) {
    const char* resources = XResourceManagerString(display);
    if (!resources) return std::nullopt;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database) return std::nullopt;
    std::optional<double> dpi;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        char* end = nullptr;
        const double read = std::strtod(value.addr, &end);
        // When strtod reads no number, end stays at the start. The value belongs to the database,
        // so it is parsed before that is destroyed.
        if (end != value.addr && read > 0) dpi = read;
    }
    XrmDestroyDatabase(database);
    return dpi;
}

}  // namespace

std::optional<double> SDLDesktopDensity::fromXDisplay(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) return std::nullopt;
    std::optional<double> scale;
    if (auto dpi = resourceDotsPerInch(display)) scale = scaleOf(*dpi);
    // A resource of 96 gives scale 1 and settles it; the physical size counts only when the
    // resource gave nothing.
    if (!scale) {
        const int screen = DefaultScreen(display);
        const int millimetres = DisplayWidthMM(display, screen);
        // 3840 pixels over 600 mm are about 163 dpi, so 2. A width of zero would divide by zero.
        if (millimetres > 0) scale = scaleOf(DisplayWidth(display, screen) * 25.4 / millimetres);
    }
    XCloseDisplay(display);
    return scale;
}

double SDLDesktopDensity::current() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* display = std::getenv("DISPLAY");
    if (driver && std::string_view(driver) == "x11" && display && *display)
        if (auto scale = fromXDisplay(display)) return *scale;
    float diagonal = 0, horizontal = 0, vertical = 0;
    if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0)
        if (auto scale = scaleOf(horizontal)) return *scale;
    return 1;
}

}  // namespace ui
