/*
 * Answers small questions about the device, screen, clock and main bundle by passing them to the
 * platform layer. The layout helpers build on one another: screenRect on screenSize, and
 * navigationbarHeight on the idiom and orientation tests. The bundle readers walk loosely typed
 * property-list values and skip entries of an unexpected type instead of failing. The class keeps
 * no state, so apart from the registered defaults, what changes between calls comes from the
 * platform.
 */
#include "Zentile/Utility/ZTUtility.h"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "Zentile/Log/ZTLog.h"
#include "Zentile/Utility/ZTSettingsBundle.h"
#include "platform/base/Base64.h"
#include "platform/base/Bundle.h"
#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/graphics/Screen.h"

namespace zentile {

// The orientation is ignored, so portrait and landscape arguments get the same answer at a given
// moment.
ui::Size ZTUtility::screenSize(std::intptr_t) {
    const ui::Size size = ui::Screen::mainScreen()->bounds().size;
    return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

// The origin is fixed at zero; only the size is taken from the screen.
ui::Rect ZTUtility::screenRect(std::intptr_t orientation) { return ui::Rect({0, 0}, screenSize(orientation)); }

bool ZTUtility::isIPad() { return ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

bool ZTUtility::isIPhone() {
    auto idiom = ui::Device::currentDevice()->userInterfaceIdiom();
    return idiom == ui::UserInterfaceIdiom::Phone || idiom == ui::UserInterfaceIdiom::Unspecified;
}

double ZTUtility::navigationbarHeight(std::intptr_t orientation) {
    // Orientation 3 gives 32 on a phone but 44 on a tablet; orientation 1 gives 44 on both.
    return isIPhone() && isLandscape(orientation) ? 32.0 : 44.0;
}

double ZTUtility::timestamp() { return base::monotonicNow(); }

std::int64_t ZTUtility::longTimestamp() {
    // Rounded, not truncated: 1000.1 s is 1000099.99... ms in binary floating point.
    return static_cast<std::int64_t>(std::llround(base::monotonicNow() * 1000.0));
}

void ZTUtility::sleep(double seconds) {
    // Zero or a negative time returns at once, without serving the run loop.
    if (seconds <= 0) return;
    base::RunLoop::current().runFor(seconds);
}

std::string ZTUtility::base64Encode(const std::string& text) { return base::base64Encode(std::string_view(text)); }

std::optional<base::RegexMatch> ZTUtility::matchesRegex(const std::string& pattern,
                                                        const std::optional<std::string>& str) {
    return base::matchesRegexCaseInsensitive(pattern, str);
}

void ZTUtility::registerDefaultsFromSettingsBundle() {
    auto settings = ZTSettingsBundle::path();
    if (!settings) {
        ZTLogError("Could not find Settings.bundle");
        return;
    }
    // The defaults are gathered first and registered in a single call after the loop.
    base::Dictionary defaults;
    for (const auto& specifier : ZTSettingsBundle::preferenceSpecifiers(*settings + "/Root.plist")) {
        const base::Dictionary* entry = specifier.dictionary();
        if (!entry) continue;
        auto key = (*entry)["Key"].text();
        const base::Value* value = entry->find("DefaultValue");
        // Both parts are needed: an entry that only groups or titles others has no default to
        // register.
        if (key && value) defaults.set(*key, *value);
    }
    base::UserDefaults::standardUserDefaults()->registerDefaults(defaults);
}

std::vector<std::string> ZTUtility::urlSchemes() {
    std::vector<std::string> schemes;
    // The expected shape is an array of dictionaries, each with an array of texts. Two types
    // holding [a] and [b, c] give a, b, c; duplicates are kept. The local keeps the value alive
    // while the loops use pointers obtained from it.
    const base::Value types = base::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleURLTypes");
    if (!types.array()) return schemes;
    for (const auto& type : *types.array()) {
        const base::Dictionary* entry = type.dictionary();
        if (!entry) continue;
        const base::Array* list = (*entry)["CFBundleURLSchemes"].array();
        if (!list) continue;
        for (const auto& scheme : *list)
            if (auto text = scheme.text()) schemes.push_back(*text);
    }
    return schemes;
}

std::string ZTUtility::stringFromRect(const ui::Rect& rect) {
    // The f format writes six decimals, so an x of 1.5 appears as "x: 1.500000".
    return fmt::format("x: {:f} y: {:f} w: {:f} h: {:f}", rect.origin.x, rect.origin.y, rect.size.width,
                       rect.size.height);
}

std::string ZTUtility::stringFromPoint(const ui::Point& point) {
    return fmt::format("x: {:f} y: {:f}", point.x, point.y);
}

std::string ZTUtility::stringFromSize(const ui::Size& size) {
    return fmt::format("width: {:f} height: {:f}", size.width, size.height);
}

void ZTUtility::logRect(const ui::Rect& rect) { ZTLogVerbose("{}", stringFromRect(rect)); }

}  // namespace zentile
