#pragma once
// What the command line says about showing the program: "--headless" forces the headless platform, "--screenshot
// FILE" writes the key window to a PNG after the next change of what it shows, "--external-display WxH" connects a
// second screen of that many points (scale 1, one mode) once a key window shows, "--scale N" draws the main screen
// at N pixels a point (1 to 4; without it a desktop window follows the display's density). The program's entry takes these
// out of its arguments and hands the rest to its own parser. A plain value.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace ui {

struct DisplayOptions {
    bool headless = false;
    std::optional<std::string> screenshotPath;
    std::optional<Size> externalDisplaySize;  // points
    std::optional<double> scale;              // pixels a point of the main screen
    // The desktop window's title (the program sets it; not an argument).
    std::string title = "Screen";
    // How many of the program's windows were open on the desktop before this one (the program sets it; not an
    // argument): the main window opens that many steps down and to the right of the centre, so that it does not
    // hide an earlier one exactly, unless the window manager places it.
    int earlierWindows = 0;

    // Removes the display options from the arguments (after the program's name), keeping the others in their
    // order; "--option=value" reads like "--option value". nullopt and a reason for a malformed one, the
    // arguments then untouched.
    static std::optional<DisplayOptions> extract(std::vector<std::string>& arguments, std::string& error);
    static std::string usage();

    // Whether a window system can be reached: SDL_VIDEODRIVER, DISPLAY or WAYLAND_DISPLAY is set and not empty.
    // environment answers a variable's value or nullptr (getenv by default).
    static bool displayAvailable(const std::function<const char*(const char*)>& environment = {});
};

}  // namespace ui
