/*
 * Points the process-wide bundle path, user defaults storage and shared configuration at a
 * temporary directory, and resets them on destruction. The write methods put files into that
 * directory and then drop whatever cached state would hide them. Because these settings are
 * global, two of these objects must not overlap.
 */
#include "support/ScopedAppBundle.h"

#include <filesystem>
#include <stdexcept>

#include "Orvix/Configuration/AppConfiguration.h"
#include "platform/base/Bundle.h"
#include "platform/base/PropertyList.h"
#include "platform/base/UserDefaults.h"

using namespace orvix;

namespace orvixtest {

ScopedAppBundle::ScopedAppBundle() {
    // The defaults directory is created before it is named as the storage place.
    std::filesystem::create_directories(_directory.file("defaults"));
    base::Bundle::setMainBundlePath(_directory.path());
    base::UserDefaults::setStorageDirectory(_directory.file("defaults"));
    AppConfiguration::setSharedAppConfiguration(nullptr);
}

// The body runs before the _directory member is destroyed, so the global paths stop naming the
// directory before it goes.
ScopedAppBundle::~ScopedAppBundle() {
    AppConfiguration::setSharedAppConfiguration(nullptr);
    base::UserDefaults::setStorageDirectory("");
    base::Bundle::setMainBundlePath("");
}

// Creates the parent directories first, so "a/b.plist" works without an existing "a". A failed
// write throws, which stops the test instead of letting it run on a missing file.
void ScopedAppBundle::writePropertyList(const std::string& relative, const base::Value& value) const {
    std::filesystem::create_directories(std::filesystem::path(file(relative)).parent_path());
    base::Error error;
    if (!base::PropertyList::writeFile(value, file(relative), base::PropertyListFormat::XML, &error))
        throw std::runtime_error("cannot write " + relative + ": " + error.description());
}

void ScopedAppBundle::writeConfiguration(const base::Dictionary& entries) const {
    writePropertyList("configuration.plist", entries);
    // Dropped after the write, so that the next use of the shared configuration reads the new
    // file.
    AppConfiguration::setSharedAppConfiguration(nullptr);
}

void ScopedAppBundle::writeInfo(const std::optional<std::string>& displayName) const {
    base::Dictionary info{{"CFBundleIdentifier", "com.tovanelabs.orvix.tests"}};
    // With no name the key is left out altogether, whereas an empty name is written as an empty
    // string.
    if (displayName) info.set("CFBundleDisplayName", *displayName);
    writePropertyList("Info.plist", info);
    // The bundle caches its information list; a fresh main bundle reads the new one.
    base::Bundle::setMainBundlePath(path());
}

std::string ScopedAppBundle::shippedResources() { return std::string(ZT_SOURCE_ROOT) + "/Orvix/Resources"; }

}  // namespace orvixtest
