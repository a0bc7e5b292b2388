/*
 * Builds the record of one state tree change and formats it as text. create makes an empty object
 * and hands it to initWithEventArgs, which checks the path before storing anything, so a refused
 * record never reaches the caller.
 */
#include "Zentile/State/ZTXmlChangedEventArgs.h"

#include <fmt/format.h>

#include "Zentile/State/ZTStateSupport.h"

namespace zentile {

std::shared_ptr<ZTXmlChangedEventArgs> ZTXmlChangedEventArgs::create(std::shared_ptr<ZTXmlElement> element,
                                                                     const std::string& path,
                                                                     std::optional<std::string> newValue,
                                                                     std::int64_t changeType) {
    std::shared_ptr<ZTXmlChangedEventArgs> args(new ZTXmlChangedEventArgs());
    args->initWithEventArgs(std::move(element), path, std::move(newValue), changeType);
    return args;
}

void ZTXmlChangedEventArgs::initWithEventArgs(std::shared_ptr<ZTXmlElement> element, const std::string& path,
                                              std::optional<std::string> newValue, std::int64_t changeType) {
    if (path.empty()) ztstate::raise("ArgumentException", "initWithEventArgs: Value may not be null or empty");
    _element = std::move(element);
    _path = path;
    _newText = std::move(newValue);
    _changeType = changeType;
}

// The change type is printed as its number, unlike the word used by ZTValueChangedEventArgs: an
// insertion ends in "Change Type: 2". The element is left out.
std::string ZTXmlChangedEventArgs::description() const {
    return fmt::format("Path: {} New Text: {} Change Type: {}", _path, ztstate::printable(_newText), _changeType);
}

}  // namespace zentile
