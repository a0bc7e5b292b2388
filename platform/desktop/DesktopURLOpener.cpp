#include "platform/desktop/DesktopURLOpener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <spdlog/spdlog.h>

extern char** environ;

namespace ui {

namespace {

constexpr std::chrono::seconds kFailureWindow{10};

bool isAcceptable(const std::string& url) {
    if (url.empty() || url.front() == '-') return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

}  // namespace

bool DesktopURLOpener::open(const std::string& url, std::function<void()> failed) {
    return openWithProgram("xdg-open", url, std::move(failed));
}

bool DesktopURLOpener::openWithProgram(const std::string& program, const std::string& url,
                                       std::function<void()> failed) {
    if (!isAcceptable(url)) {
        spdlog::warn("Not handing the desktop an address that is empty, starts with '-' or holds control characters");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string name = program;
    std::string argument = url;
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int failure = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        spdlog::warn("Could not start {} to open an address (error {})", program, failure);
        return false;
    }
    // The opener may stay until the browser it started exits: a thread of its own waits for it.
    std::thread([pid, failed = std::move(failed)] {
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        pid_t reaped = -1;
        while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // A failing exit soon after the start is the opener finding nothing to open the address with; a late one
        // is the end of the browser it became.
        const bool soon = std::chrono::steady_clock::now() - started < kFailureWindow;
        if (failed && soon && reaped == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failed();
    }).detach();
    return true;
}

}  // namespace ui
