/*
 * Redirects the user data directory to a temporary one and offers helpers to inspect what the code
 * under test left there.
 */
#include "support/ScopedDocumentsDirectory.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/Files.h"

namespace orvixtest {

ScopedDocumentsDirectory::ScopedDocumentsDirectory() { base::setUserDataDirectory(_directory.path()); }

ScopedDocumentsDirectory::~ScopedDocumentsDirectory() { base::setUserDataDirectory(""); }

// The error_code overload makes a failed lookup answer false instead of throwing.
bool ScopedDocumentsDirectory::exists(const std::string& name) const {
    std::error_code ec;
    return std::filesystem::exists(file(name), ec);
}

// A missing file and an empty one both give an empty string; exists() tells them apart.
std::string ScopedDocumentsDirectory::contents(const std::string& name) const {
    auto data = base::readFile(file(name));
    return data ? data->toString() : std::string();
}

std::vector<std::string> ScopedDocumentsDirectory::fileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path())) names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so sorting is what lets tests compare the list
    // directly. Subdirectories are listed by name too, but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orvixtest
