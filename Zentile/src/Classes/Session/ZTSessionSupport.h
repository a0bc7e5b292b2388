#pragma once
// Small helpers shared by the session classes.
#include <source_location>
#include <string>

#include "Diagnostics/ZTAssertion.h"
#include "Diagnostics/ZTLog.h"

namespace ztsession {

// The check of a condition only a fault can break (a part handed to the wrong handler): a failed check is the
// framework's assertion (a verbose line and one alert) and the caller carries on. Answers whether it failed.
inline bool internalCheckFailed(bool condition, const base::Object* object, const char* selector, const char* description,
                                const char* message, std::source_location where = std::source_location::current()) {
    if (condition) return false;
    return ZTAssertion::ZTAssertHandler(false, selector, object, where.file_name(), where.line(), description,
                                        std::string(message));
}

}  // namespace ztsession
