/*
 * Picks the display options out of a command line in one pass and tells whether a window system
 * can be reached. extract() splits "--name=value", checks and stores the options it knows and
 * collects the rest; the caller's list is replaced only at the end, so an error leaves it as it
 * was. When an option with a value is given twice, the later one counts.
 */
#include "platform/desktop/DisplayOptions.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace ui {

namespace {

// Largest side of an external screen: the bitmap limit of one frame.
constexpr int kLargestSide = 8192;
// Largest pixels a point of the main screen.
constexpr int kLargestScale = 4;

// Takes the whole text or nothing: "720" passes, while "720p", "+720", "0", "8193" and an empty
// text are refused, as is a number too large for an int.
std::optional<int> side(std::string_view text) {
    int value = 0;
    auto [end, rc] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (rc != std::errc() || end != text.data() + text.size() || value < 1 || value > kLargestSide) return std::nullopt;
    return value;
}

std::optional<Size> parseSize(const std::string& text) {
    // Split at the first x, so "1280x720x2" leaves "720x2" for the height, which side() refuses.
    auto x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    auto w = side(std::string_view(text).substr(0, x));
    auto h = side(std::string_view(text).substr(x + 1));
    if (!w || !h) return std::nullopt;
    return Size{static_cast<double>(*w), static_cast<double>(*h)};
}

}  // namespace

std::optional<DisplayOptions> DisplayOptions::extract(std::vector<std::string>& arguments, std::string& error) {
    DisplayOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string name = argument;
        std::optional<std::string> value;
        // Only a text starting with "--" is split, at its first "=": "--screenshot=a=b.png" names
        // the file a=b.png.
        if (auto eq = argument.find('='); argument.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = argument.substr(0, eq);
            value = argument.substr(eq + 1);
        }
        // The next argument, unless it is an option itself (a forgotten value).
        auto takeValue = [&]() -> bool {
            // An inline value is taken as it is, so "--screenshot=--a.png" works where the
            // two-word form is refused.
            if (value) return true;
            if (i + 1 >= arguments.size() || arguments[i + 1].rfind("--", 0) == 0) return false;
            // Moving i on keeps the loop from reading the value as an argument.
            value = arguments[++i];
            return true;
        };
        if (name == "--headless") {
            // "--headless=" counts as having a value too, an empty one.
            if (value) {
                error = "--headless takes no value";
                return std::nullopt;
            }
            options.headless = true;
        } else if (name == "--screenshot") {
            if (!takeValue() || value->empty()) {
                error = "--screenshot needs a file name";
                return std::nullopt;
            }
            options.screenshotPath = *value;
        } else if (name == "--external-display") {
            if (!takeValue()) {
                error = "--external-display needs a size such as 1280x720";
                return std::nullopt;
            }
            auto size = parseSize(*value);
            if (!size) {
                error = "--external-display: '" + *value + "' is not a size such as 1280x720 (each side 1 to " +
                        std::to_string(kLargestSide) + ")";
                return std::nullopt;
            }
            options.externalDisplaySize = size;
        } else if (name == "--scale") {
            double scale = 0;
            const bool given = takeValue();
            const char* begin = given ? value->data() : nullptr;
            auto [end, rc] = given ? std::from_chars(begin, begin + value->size(), scale)
                                   : std::from_chars_result{nullptr, std::errc::invalid_argument};
            // !given comes first, since value holds nothing then. The range is written as a
            // negated "within" because from_chars reads "nan", which compares false with any
            // number and would pass a test for below 1 or above 4.
            if (!given || rc != std::errc() || end != begin + value->size() || !(scale >= 1 && scale <= kLargestScale)) {
                error = "--scale needs a number of pixels a point from 1 to " + std::to_string(kLargestScale);
                return std::nullopt;
            }
            options.scale = scale;
        } else {
            rest.push_back(argument);
        }
    }
    arguments = std::move(rest);
    return options;
}

std::string DisplayOptions::usage() {
    return "  --headless               runs without a window, also where a display is available\n"
           "  --screenshot FILE        writes the key window to a PNG file after the next change\n"
           "  --external-display WxH   shows a second screen of W by H points in a window of its own\n"
           "  --scale N                draws N pixels a point (default: the display's density)\n";
}

bool DisplayOptions::displayAvailable(const std::function<const char*(const char*)>& environment) {
    auto lookup = environment ? environment : [](const char* name) -> const char* { return std::getenv(name); };
    // SDL_VIDEODRIVER alone is enough: it names a driver that may need neither display server, and
    // create() still falls back to headless when opening fails.
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = lookup(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace ui
