/*
 * Builds the argument object that state handlers receive and renders it as one line of text. The
 * factory fills the fields right after construction, and since the class offers no setters they
 * keep those values.
 */
#include "Zentile/State/ZTValueChangedEventArgs.h"

#include <fmt/format.h>

#include "Zentile/State/ZTStateSupport.h"
#include "Zentile/State/ZTXmlChangedEventArgs.h"

namespace zentile {

std::shared_ptr<ZTValueChangedEventArgs> ZTValueChangedEventArgs::create(std::optional<std::string> path,
                                                                         std::optional<std::string> newValue,
                                                                         std::int64_t changeType) {
    std::shared_ptr<ZTValueChangedEventArgs> args(new ZTValueChangedEventArgs());
    args->_path = std::move(path);
    args->_newValue = std::move(newValue);
    args->_changeType = changeType;
    return args;
}

bool ZTValueChangedEventArgs::isInsertion() const { return _changeType == ZTXmlChangeTypeInsertion; }
bool ZTValueChangedEventArgs::isDeletion() const { return _changeType == ZTXmlChangeTypeDeletion; }
bool ZTValueChangedEventArgs::isModification() const { return _changeType == ZTXmlChangeTypeModification; }

// The three tests compare one field with three different constants, so at most one can hold and
// their order does not matter. Any other change type, such as the default 0, is printed as
// Unknown. Absent path or value text goes through ztstate::printable.
std::string ZTValueChangedEventArgs::description() const {
    const char* type = "Unknown";
    if (isModification()) type = "Modification";
    if (isInsertion()) type = "Insertion";
    if (isDeletion()) type = "Deletion";
    return fmt::format("<{} Path: {} Value: {} Type: {}>", static_cast<const void*>(this), ztstate::printable(_path),
                       ztstate::printable(_newValue), type);
}

}  // namespace zentile
