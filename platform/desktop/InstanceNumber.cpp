/*
 * Claims a number by taking an exclusive flock on a file per number, trying 1 upward until one is
 * free. The open descriptor is the claim: claim hands it to the object, whose destructor closes it
 * and so gives the number up. The files stay behind, so one that exists does not mean its number
 * is held.
 */
#include "platform/desktop/InstanceNumber.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace ui {

namespace {

std::string directoryForLocks() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return runtime;
    return std::filesystem::temp_directory_path().string();
}

}  // namespace

std::string InstanceNumber::pathFor(const std::string& program, const std::string& desktop, int number) {
    // The desktop's name as a part of a file name: ":1" gives "_1", "wayland-0" stays.
    std::string name;
    for (const char c : desktop)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return directoryForLocks() + "/" + program + "-" + std::to_string(::getuid()) + "-" + name + "-instance-" +
           std::to_string(number) + ".lock";
}

std::unique_ptr<InstanceNumber> InstanceNumber::claim(const std::string& program) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string desktop = x && *x ? x : wayland && *wayland ? wayland : "desktop";
    for (int number = 1; number <= kHighest; ++number) {
        const std::string path = pathFor(program, desktop, number);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) continue;
        // LOCK_NB makes a held lock fail at once, so the loop tries the next number instead of
        // waiting.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::unique_ptr<InstanceNumber>(new InstanceNumber(number, fd));
        ::close(fd);
    }
    // No lock backs this number, so several instances may get 1 here.
    return std::unique_ptr<InstanceNumber>(new InstanceNumber(1, -1));
}

InstanceNumber::~InstanceNumber() {
    if (_fd >= 0) ::close(_fd);
}

}  // namespace ui
