#pragma once
// One change of a session-storage key, as its handlers receive it: the key, the new value ("" for a deletion) and
// the change type (0 set, 1 deletion, 2 no change).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Object.h"

namespace zentile {

class ZTSessionStorageChangedEventArgs : public base::Object {
public:
    enum ChangeType : std::uint64_t { Set = 0, Deletion = 1, NoChange = 2 };

    // An empty key raises "ArgumentException" "initWithEventArgs: Invalid Key".
    static std::shared_ptr<ZTSessionStorageChangedEventArgs> create(const std::string& key, std::string value,
                                                                    std::uint64_t changeType);

    const std::string& key() const { return _key; }
    const std::string& getKey() const { return _key; }
    const std::string& value() const { return _value; }
    const std::string& getNewValue() const { return _value; }
    std::uint64_t changeType() const { return _changeType; }
    std::uint64_t getChangeType() const { return _changeType; }
    void setChangeType(std::uint64_t changeType) { _changeType = changeType; }
    bool isSet() const { return _changeType == Set; }
    bool isDeletion() const { return _changeType == Deletion; }

    std::string description() const override;

private:
    ZTSessionStorageChangedEventArgs() = default;

    std::string _key;
    std::string _value;
    std::uint64_t _changeType = Set;
};

}  // namespace zentile
