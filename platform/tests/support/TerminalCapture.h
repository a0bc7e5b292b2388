#pragma once
// What this process and the programs it starts would write to its terminal (its standard output and error, which
// children inherit), into a file for the capture's life; text() reads it after the capture ended. A program started
// while the capture lives and still running after it keeps writing to the file, not to the terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

class TerminalCapture {
public:
    explicit TerminalCapture(std::string path) : _path(std::move(path)) {
        std::fflush(stdout);
        std::fflush(stderr);
        _savedOut = ::dup(1);
        _savedErr = ::dup(2);
        const int file = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file >= 0) {
            ::dup2(file, 1);
            ::dup2(file, 2);
            ::close(file);
        }
    }
    ~TerminalCapture() { end(); }
    TerminalCapture(const TerminalCapture&) = delete;
    TerminalCapture& operator=(const TerminalCapture&) = delete;

    // The terminal back (once; later calls do nothing).
    void end() {
        if (_savedOut < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(_savedOut, 1);
        ::dup2(_savedErr, 2);
        ::close(_savedOut);
        ::close(_savedErr);
        _savedOut = _savedErr = -1;
    }
    std::string text() const {
        std::stringstream written;
        written << std::ifstream(_path).rdbuf();
        return written.str();
    }

private:
    std::string _path;
    int _savedOut = -1;
    int _savedErr = -1;
};

}  // namespace testsupport
