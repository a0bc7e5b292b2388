#pragma once
// The application's documents directory in a fresh temporary directory while it lives (base::userDataDirectory
// answers it); the default is put back when it goes.
#include <string>
#include <vector>

#include "support/TemporaryDirectory.h"

namespace orvixtest {

class ScopedDocumentsDirectory {
public:
    ScopedDocumentsDirectory();
    ~ScopedDocumentsDirectory();
    ScopedDocumentsDirectory(const ScopedDocumentsDirectory&) = delete;
    ScopedDocumentsDirectory& operator=(const ScopedDocumentsDirectory&) = delete;

    const std::string& path() const { return _directory.path(); }
    std::string file(const std::string& name) const { return _directory.file(name); }
    bool exists(const std::string& name) const;
    // The file's bytes; empty when it cannot be read.
    std::string contents(const std::string& name) const;
    void write(const std::string& name, const std::string& contents) const { _directory.write(name, contents); }
    // The names of the files in the directory, sorted.
    std::vector<std::string> fileNames() const;

private:
    testsupport::TemporaryDirectory _directory;
};

}  // namespace orvixtest
