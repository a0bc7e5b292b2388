#pragma once
// Small helpers shared by the session classes.
#include <string>

#include "Zentile/Diagnostics/ZTAssertion.h"
#include "Zentile/Log/ZTLog.h"

namespace zentile {

namespace ztsession {

// The check of a condition only a fault can break (a part handed to the wrong handler): a failed check is the
// framework's assertion (a verbose line and one alert) and the caller carries on. Answers whether it failed.
inline bool internalCheckFailed(bool condition, const base::Object* object, const char* selector, const char* description,
                                const char* message, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (condition) return false;
    return ZTAssertion::ZTAssertHandler(false, selector, object, file, line, description,
                                        std::string(message));
}

}  // namespace ztsession

}  // namespace zentile
