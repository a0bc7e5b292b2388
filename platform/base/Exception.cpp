/*
 * Builds the texts of exceptions and errors.
 */
#include "platform/base/Exception.h"

namespace base {

Exception::Exception(std::string name, std::string reason, Dictionary userInfo)
    : _name(std::move(name)), _reason(std::move(reason)), _userInfo(std::move(userInfo)) {
    // Joined once here from the members, as the parameters are moved from, so that what() can
    // return a stored string without allocating.
    _what = _name + ": " + _reason;
}

std::string Error::description() const {
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" + localizedDescription + "\"";
}

std::string Error::localizedFailureReason() const {
    return userInfo[NSLocalizedFailureReasonErrorKey].textValue();
}

std::string Error::localizedRecoverySuggestion() const {
    return userInfo[NSLocalizedRecoverySuggestionErrorKey].textValue();
}

}  // namespace base
