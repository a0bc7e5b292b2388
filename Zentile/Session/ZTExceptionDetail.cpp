/*
 * Carries a fault's type, message and stack trace as optional texts and renders the first two as
 * one line.
 */
#include "Zentile/Session/ZTExceptionDetail.h"

namespace zentile {

std::shared_ptr<ZTExceptionDetail> ZTExceptionDetail::create(std::optional<std::string> runtimeType,
                                                             std::optional<std::string> message,
                                                             std::optional<std::string> stackTrace) {
    auto detail = std::shared_ptr<ZTExceptionDetail>(new ZTExceptionDetail());
    detail->_runtimeType = std::move(runtimeType);
    detail->_message = std::move(message);
    detail->_stackTrace = std::move(stackTrace);
    return detail;
}

std::string ZTExceptionDetail::description() const {
    // With type "T" and no message this gives "T: (null)"; the stack trace is left out.
    return _runtimeType.value_or("(null)") + ": " + _message.value_or("(null)");
}

}  // namespace zentile
