#pragma once
// One pointer event of a server-rendered view. x and y are view points when the application makes the record and
// image pixels once the view has converted it; parameters() is what the "InputEvent" command carries.
//
// Event types travel by name. A name that is not one of the eight gives ZTMouseEventTypeNone ("MouseNone"): callers
// treat it as no event (the view sends nothing for it), so an unknown or misspelt name never reaches the server or the
// tools.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Zentile/Views/ZTInputEventArgs.h"
#include "platform/base/Value.h"

namespace zentile {

enum ZTMouseEventType : std::int64_t {
    ZTMouseEventTypeNone = 0,
    ZTMouseEventTypeEnter = 1,
    ZTMouseEventTypeLeave = 2,
    ZTMouseEventTypeUp = 3,
    ZTMouseEventTypeDown = 4,
    ZTMouseEventTypeMove = 5,
    ZTMouseEventTypeWheel = 6,
    ZTMouseEventTypeDoubleClick = 7,
};

class ZTMouseEventArgs : public ZTInputEventArgs {
public:
    static std::shared_ptr<ZTMouseEventArgs> create(ZTGuid::Ref session, std::optional<std::string> viewName);
    static std::shared_ptr<ZTMouseEventArgs> createWithViewName(std::optional<std::string> viewName);

    // "MouseNone" ... "MouseDoubleClick"; nothing outside 0 to 7.
    static std::optional<std::string> eventNameWithEventType(std::int64_t eventType);
    // Exact names only; any other text (and "MouseNone") gives 0.
    static std::int64_t eventTypeWithEventName(const std::string& eventName);

    // EventType, Path, X, Y, Buttons, Changed, Modifiers, Delta, all text, made anew at each call; empty when the
    // type has no name.
    base::Dictionary parameters() const;
    // A type of 1 to 7: something to send.
    bool isEvent() const { return _eventType > ZTMouseEventTypeNone && _eventType <= ZTMouseEventTypeDoubleClick; }

    std::int64_t eventType() const { return _eventType; }
    void setEventType(std::int64_t eventType) { _eventType = eventType; }
    double x() const { return _x; }
    void setX(double x) { _x = x; }
    double y() const { return _y; }
    void setY(double y) { _y = y; }
    double delta() const { return _delta; }
    void setDelta(double delta) { _delta = delta; }
    std::uint64_t buttons() const { return _buttons; }
    void setButtons(std::uint64_t buttons) { _buttons = buttons; }
    std::uint64_t modifiers() const { return _modifiers; }
    void setModifiers(std::uint64_t modifiers) { _modifiers = modifiers; }

    std::string description() const override;

private:
    ZTMouseEventArgs() = default;

    std::int64_t _eventType = ZTMouseEventTypeNone;
    double _x = 0;
    double _y = 0;
    double _delta = 0;
    std::uint64_t _buttons = 0;
    std::uint64_t _modifiers = 0;
};

}  // namespace zentile
