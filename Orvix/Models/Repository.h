#pragma once
// One DICOM repository of a server: its name, which is its identity, and whether the user's searches include it.
// Keyed archives record it as "Repository" with "Repository.version" (always 1), "name" and "enabled"; an archive
// of another version is refused, one without the version key is read as version 1, and one without a name is
// refused (a repository is known by its name). Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/KeyedCoding.h"
#include "platform/base/Object.h"

namespace orvix {

class Repository : public base::Object, public base::KeyedCoding {
public:
    using Ref = std::shared_ptr<Repository>;

    static constexpr std::int64_t kVersion = 1;

    // initWithName:enabled: and initWithName: (enabled).
    static Ref create(std::string name, bool enabled = true);
    // Plain initialisation is not supported: raises NSInternalInconsistencyException "-[Repository init] not
    // supported".
    static Ref create();
    // initWithCoder:
    static Ref createWithCoder(base::KeyedUnarchiver& coder);

    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    // copyWithZone: a new repository with the same name and choice.
    Ref copy() const;

    // Equal to a repository (of this class or one derived from it) of the same name, letter case included.
    bool isEqual(const base::Object* other) const override;
    std::size_t hash() const override;
    std::string description() const override;

    std::string classNameForKeyedArchiver() const override { return "Repository"; }
    void encodeWithCoder(base::KeyedArchiver& coder) const override;

private:
    Repository() = default;

    std::string _name;
    bool _enabled = true;
};

}  // namespace orvix
