#pragma once
// What a value-changed or child-changed handler receives: the path (for a value-changed handler the path of the
// element its query matched, for a child-changed handler the path of the change), the text at that path when the
// change was dispatched, and the change type (ZTXmlChangeType... in ZTXmlChangedEventArgs.h). Immutable.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class ZTValueChangedEventArgs : public base::Object {
public:
    static std::shared_ptr<ZTValueChangedEventArgs> create(std::optional<std::string> path,
                                                           std::optional<std::string> newValue,
                                                           std::int64_t changeType);

    const std::optional<std::string>& path() const { return _path; }
    const std::optional<std::string>& getNewValue() const { return _newValue; }
    std::int64_t changeType() const { return _changeType; }

    bool isInsertion() const;
    bool isDeletion() const;
    bool isModification() const;

    // "<%p Path: %@ Value: %@ Type: %@>"
    std::string description() const override;

private:
    ZTValueChangedEventArgs() = default;

    std::optional<std::string> _path;
    std::optional<std::string> _newValue;
    std::int64_t _changeType = 0;
};

}  // namespace zentile
