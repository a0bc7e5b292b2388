/*
 * Builds errors in the framework's domain; both factories go through one helper and differ only in
 * the integer type of the code they take.
 */
#include "Zentile/Utility/ZTError.h"

namespace zentile {

namespace {

base::Error frameworkError(const std::optional<std::string>& message, long long code) {
    base::Error error;
    error.domain = ZTFrameworkErrorDomain;
    error.code = code;
    // The text is stored twice, so readers of either the field or userInfo find it.
    if (message) {
        error.localizedDescription = *message;
        error.userInfo.set(base::NSLocalizedDescriptionKey, *message);
    }
    return error;
}

}  // namespace

base::Error ZTError::errorWithString(const std::optional<std::string>& message, std::uint16_t code) {
    return frameworkError(message, code);
}

base::Error ZTErrors::errorWithString(const std::optional<std::string>& message, std::intptr_t code) {
    return frameworkError(message, code);
}

}  // namespace zentile
