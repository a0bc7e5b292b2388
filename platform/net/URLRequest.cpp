/*
 * Turns nullopt into a field's removal; an empty string still sets it.
 */
#include "platform/net/URLRequest.h"

namespace net {

void URLRequest::setValue(const std::optional<std::string>& value, const std::string& field) {
    if (value)
        _headers.set(field, *value);
    else
        _headers.remove(field);
}

}  // namespace net
