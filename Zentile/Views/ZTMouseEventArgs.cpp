/*
 * Turns pointer events into the text parameters sent to the server, and maps event names to type
 * numbers and back. A factory makes an empty record, the caller fills it through the setters, and
 * parameters() reads the fields at the moment of the call. Later changes to the record therefore
 * do not reach a dictionary already handed out.
 */
#include "Zentile/Views/ZTMouseEventArgs.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "Zentile/Utility/ZTTruncate.h"

namespace zentile {

namespace {

// Indexed by ZTMouseEventType, so the order must match the enum: entry 3 is "MouseUp" because
// ZTMouseEventTypeUp is 3.
const char* const kEventNames[] = {"MouseNone", "MouseEnter", "MouseLeave",  "MouseUp",
                                   "MouseDown", "MouseMove",  "MouseWheel", "MouseDoubleClick"};

std::string decimal(std::int32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", v);
    return buffer;
}

std::string decimal(std::uint64_t v) {
    // The largest 64-bit value has 20 digits, so with the final zero it needs 21 characters.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(v));
    return buffer;
}

}  // namespace

std::shared_ptr<ZTMouseEventArgs> ZTMouseEventArgs::create(ZTGuid::Ref session, std::optional<std::string> viewName) {
    auto args = std::shared_ptr<ZTMouseEventArgs>(new ZTMouseEventArgs);
    args->initWithSession(std::move(session), std::move(viewName));
    return args;
}

std::shared_ptr<ZTMouseEventArgs> ZTMouseEventArgs::createWithViewName(std::optional<std::string> viewName) {
    auto args = std::shared_ptr<ZTMouseEventArgs>(new ZTMouseEventArgs);
    args->initWithViewName(std::move(viewName));
    return args;
}

std::optional<std::string> ZTMouseEventArgs::eventNameWithEventType(std::int64_t eventType) {
    if (eventType < 0 || eventType > 7) return std::nullopt;
    return kEventNames[eventType];
}

std::int64_t ZTMouseEventArgs::eventTypeWithEventName(const std::string& eventName) {
    // Starting at 1 leaves "MouseNone" to the fallback below, which gives the same 0.
    for (std::int64_t type = 1; type <= 7; ++type)
        if (eventName == kEventNames[type]) return type;
    return ZTMouseEventTypeNone;
}

base::Dictionary ZTMouseEventArgs::parameters() const {
    base::Dictionary result;
    auto name = eventNameWithEventType(_eventType);
    if (!name) return result;
    result.set("EventType", *name);
    // An absent view name becomes empty text, so the key is present whenever the type has a name.
    result.set("Path", viewName().value_or(""));
    result.set("X", decimal(truncateToInt32(_x)));
    result.set("Y", decimal(truncateToInt32(_y)));
    result.set("Buttons", decimal(_buttons));
    result.set("Changed", decimal(_buttons));
    result.set("Modifiers", decimal(_modifiers));
    result.set("Delta", decimal(truncateToInt32(_delta)));
    return result;
}

std::string ZTMouseEventArgs::description() const {
    char buffer[192];
    std::snprintf(buffer, sizeof buffer, "<ZTMouseEventArgs: %p> %s (%.1f, %.1f) buttons %lu modifiers %lu",
                  static_cast<const void*>(this), eventNameWithEventType(_eventType).value_or("?").c_str(), _x, _y,
                  static_cast<unsigned long>(_buttons), static_cast<unsigned long>(_modifiers));
    return buffer;
}

}  // namespace zentile
