#pragma once
// Stateless utilities: the two clocks every timing in the framework uses, base64 for credentials, a run-loop
// sleep, the case-insensitive regular-expression test of session and share addresses, the settings bundle's
// defaults, and screen and text helpers.
//
// The clocks, base64Encode and matchesRegex read no shared state (the clocks read the installed base::Clock, a
// VirtualClock in tests) and are safe on any thread. sleep() serves only the calling thread's run loop: on the main
// thread it keeps the interface alive while it waits. The screen operations are for the main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Object.h"
#include "platform/base/Regex.h"
#include "platform/graphics/Geometry.h"

namespace zentile {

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
    // The main screen's bounds size, each value rounded to 32-bit floating point. (Platforms whose foundation
    // predates orientation-relative screen bounds swapped width and height in landscape; ours never does.)
    static ui::Size screenSize(std::intptr_t orientation);
    static ui::Rect screenRect(std::intptr_t orientation);
    // The tablet idiom; a device that reports no idiom counts as a phone.
    static bool isIPad();
    static bool isIPhone();
    // 32 on a phone in landscape, otherwise 44 (points).
    static double navigationbarHeight(std::intptr_t orientation);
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

    // Base64 (RFC 4648, padded) of the text's UTF-8 bytes; the empty text gives the empty text.
    static std::string base64Encode(const std::string& text);
    // The first match of the pattern in the whole text, ignoring letter case; nothing when there is none, when the
    // text is absent (the pattern is then not looked at) or when the pattern is not a valid expression.
    static std::optional<base::RegexMatch> matchesRegex(const std::string& pattern, const std::optional<std::string>& str);

    // Registers the defaults of the main bundle's "Settings.bundle/Root.plist" (not of its child panes) as the
    // standard user defaults' registered defaults; nothing is saved. Without a settings bundle it logs the error
    // line "Could not find Settings.bundle" and registers nothing.
    static void registerDefaultsFromSettingsBundle();
    // Every URL scheme of the main bundle's information property list ("CFBundleURLTypes"), in declaration order.
    static std::vector<std::string> urlSchemes();

    static std::string stringFromRect(const ui::Rect& rect);
    static std::string stringFromPoint(const ui::Point& point);
    static std::string stringFromSize(const ui::Size& size);
    // Writes stringFromRect as a verbose line.
    static void logRect(const ui::Rect& rect);

private:
    ZTUtility() = default;
};

}  // namespace zentile
