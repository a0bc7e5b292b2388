#pragma once
// One change of the state tree, as the tree reports it to its manager: the node that changed (absent when a removed
// child is reported), its text after the change (absent for deletions), the change type and the node's path.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class ZTXmlElement;

// Change types of the state tree and of its handlers' events.
inline constexpr std::int64_t ZTXmlChangeTypeModification = 1;
inline constexpr std::int64_t ZTXmlChangeTypeInsertion = 2;
inline constexpr std::int64_t ZTXmlChangeTypeDeletion = 3;

class ZTXmlChangedEventArgs : public base::Object {
public:
    // Refuses an empty path with "ArgumentException".
    static std::shared_ptr<ZTXmlChangedEventArgs> create(std::shared_ptr<ZTXmlElement> element, const std::string& path,
                                                         std::optional<std::string> newValue, std::int64_t changeType);

    const std::shared_ptr<ZTXmlElement>& element() const { return _element; }
    void setElement(std::shared_ptr<ZTXmlElement> element) { _element = std::move(element); }
    const std::optional<std::string>& theNewText() const { return _newText; }
    void setNewText(std::optional<std::string> text) { _newText = std::move(text); }
    std::int64_t changeType() const { return _changeType; }
    void setChangeType(std::int64_t type) { _changeType = type; }
    const std::string& path() const { return _path; }
    void setPath(std::string path) { _path = std::move(path); }

    // "Path: %@ New Text: %@ Change Type: %li"
    std::string description() const override;

private:
    ZTXmlChangedEventArgs() = default;
    void initWithEventArgs(std::shared_ptr<ZTXmlElement> element, const std::string& path,
                           std::optional<std::string> newValue, std::int64_t changeType);

    std::shared_ptr<ZTXmlElement> _element;
    std::optional<std::string> _newText;
    std::int64_t _changeType = 0;
    std::string _path;
};

}  // namespace zentile
