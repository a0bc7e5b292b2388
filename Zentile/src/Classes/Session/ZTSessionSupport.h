#pragma once
// Small helpers shared by the session classes.
#include <string>

#include "Diagnostics/ZTLog.h"

namespace ztsession {

// The check of a condition only a fault can break (a part handed to the wrong handler): a failed check is
// reported and the caller carries on. Answers whether the check failed.
inline bool internalCheckFailed(bool condition, const char* description, const char* message) {
    if (condition) return false;
    ZTLogError("{}: {}", description, message);
    return true;
}

}  // namespace ztsession
