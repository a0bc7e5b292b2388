#pragma once
// A main bundle and user defaults of the test's own, in a fresh temporary directory: while it lives the platform's
// main bundle is that directory, the standard user defaults start empty there, and the shared configuration is
// read again from it (or is the one the test sets). Everything is put back when it goes.
#include <optional>
#include <string>

#include "platform/base/Value.h"
#include "support/TemporaryDirectory.h"

namespace orvixtest {

class ScopedAppBundle {
public:
    ScopedAppBundle();
    ~ScopedAppBundle();
    ScopedAppBundle(const ScopedAppBundle&) = delete;
    ScopedAppBundle& operator=(const ScopedAppBundle&) = delete;

    const std::string& path() const { return _directory.path(); }
    std::string file(const std::string& relative) const { return _directory.file(relative); }
    void write(const std::string& relative, const std::string& contents) const { _directory.write(relative, contents); }
    // A property list (XML) at the relative path.
    void writePropertyList(const std::string& relative, const base::Value& value) const;
    // "configuration.plist" with these entries, read as the shared configuration from now on.
    void writeConfiguration(const base::Dictionary& entries) const;
    // "Info.plist" naming the product (none: no display name).
    void writeInfo(const std::optional<std::string>& displayName) const;

    // The shipped resources of the program.
    static std::string shippedResources();

private:
    testsupport::TemporaryDirectory _directory;
};

}  // namespace orvixtest
