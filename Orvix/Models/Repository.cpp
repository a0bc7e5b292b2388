/*
 * Keeps a repository's name and enabled state, and moves them to and from a keyed archive.
 * Decoding checks the version, then the name, and builds the object through the same factory as
 * other callers. Equality and hash use the name alone.
 */
#include "Orvix/Models/Repository.h"

#include <functional>

#include "platform/base/Exception.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace orvix {

Repository::Ref Repository::create(std::string name, bool enabled) {
    Ref repository(new Repository);
    repository->_name = std::move(name);
    repository->_enabled = enabled;
    return repository;
}

Repository::Ref Repository::create() {
    throw base::Exception(base::NSInternalInconsistencyException, "-[Repository init] not supported");
}

Repository::Ref Repository::createWithCoder(base::KeyedUnarchiver& coder) {
    if (coder.containsValueForKey("Repository.version") && coder.decodeIntegerForKey("Repository.version") != kVersion)
        coder.failWithReason("-[Repository initWithCoder:] unsupported version during decoding.");
    auto name = coder.decodeTextForKey("name");
    // The name is dereferenced below, so this relies on failWithReason not returning.
    if (!name) coder.failWithReason("-[Repository initWithCoder:] a repository without a name");
    return create(std::move(*name), coder.decodeBoolForKey("enabled"));
}

void Repository::encodeWithCoder(base::KeyedArchiver& coder) const {
    coder.encodeInteger(kVersion, "Repository.version");
    coder.encodeText(_name, "name");
    coder.encodeBool(_enabled, "enabled");
}

Repository::Ref Repository::copy() const { return create(_name, _enabled); }

bool Repository::isEqual(const base::Object* other) const {
    if (other == this) return true;
    auto repository = dynamic_cast<const Repository*>(other);
    return repository && repository->_name == _name;
}

// Hashes only what isEqual compares, so equal repositories hash alike whatever their enabled
// state. Renaming one while it sits in a hashed collection would change its hash.
std::size_t Repository::hash() const { return std::hash<std::string>{}(_name); }

std::string Repository::description() const {
    return "<Repository name: " + _name + (_enabled ? " enabled" : " disabled") + ">";
}

}  // namespace orvix
