#pragma once
// Small readings of state texts and a handler-removal helper that the viewer's state classes share.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Object.h"

namespace orvix {

namespace viewerstate {

// The number at the start of the text after leading white space, as the platform's text-to-number reading does;
// 0 when there is none (or no text).
double textDoubleValue(const std::optional<std::string>& text);
// The same in single precision, as cell edges are read.
float textFloatValue(const std::optional<std::string>& text);

// A non-owning reference to an object that is being destroyed, only for removing its registrations by identity:
// the state manager and the event publishers compare targets by address and never keep this one.
inline std::shared_ptr<base::Object> unownedTarget(base::Object* object) {
    return std::shared_ptr<base::Object>(std::shared_ptr<base::Object>(), object);
}

}  // namespace viewerstate

}  // namespace orvix
