/*
 * Builds the object that describes one key change and renders it as text for diagnostics.
 */
#include "Zentile/Session/ZTSessionStorageChangedEventArgs.h"

#include "platform/base/Exception.h"

namespace zentile {

std::shared_ptr<ZTSessionStorageChangedEventArgs> ZTSessionStorageChangedEventArgs::create(const std::string& key,
                                                                                           std::string value,
                                                                                           std::uint64_t changeType) {
    if (key.empty()) throw base::Exception("ArgumentException", "initWithEventArgs: Invalid Key");
    // The constructor is private, so std::make_shared could not reach it.
    auto args = std::shared_ptr<ZTSessionStorageChangedEventArgs>(new ZTSessionStorageChangedEventArgs());
    args->_key = key;
    args->_value = std::move(value);
    // Stored without a range check; callers pass a ChangeType value.
    args->_changeType = changeType;
    return args;
}

std::string ZTSessionStorageChangedEventArgs::description() const {
    // The type is printed as its number: key "a" set to "1" gives "Key: a Value: 1 Change Type:
    // 0".
    return "Key: " + _key + " Value: " + _value + " Change Type: " + std::to_string(_changeType);
}

}  // namespace zentile
