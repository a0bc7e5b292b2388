#pragma once
// A fresh directory under the system's temporary directory, removed with everything in it at destruction.
#include <string>

namespace testsupport {

class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return _path; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const { return _path + "/" + relative; }
    // Writes the text to the relative path, creating directories on the way.
    void write(const std::string& relative, const std::string& contents) const;

private:
    std::string _path;
};

}  // namespace testsupport
