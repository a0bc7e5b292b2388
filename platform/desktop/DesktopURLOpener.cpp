#include "platform/desktop/DesktopURLOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/RunLoop.h"
#include "platform/base/TextValues.h"

extern char** environ;

namespace ui {

namespace {

constexpr std::chrono::seconds kFailureWindow{10};
// What the program and the programs it starts (a browser stays for hours) may put in the log; the rest is read
// and dropped, so that none of them stops on a full pipe.
constexpr int kLoggedLines = 20;
constexpr std::size_t kLoggedLineLength = 300;
// A line longer than this (the address is at most a few kilobytes) is dropped whole.
constexpr std::size_t kHeldLineLength = 64 * 1024;

bool isAcceptable(const std::string& url) {
    if (url.empty() || url.front() == '-') return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%' ? base::hexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? base::hexDigitValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string withoutQuery(const std::string& address) { return address.substr(0, address.find_first_of("?#")); }

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    if (what.empty() || what == with) return;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The program's one answer: the first of its failing exit, its succeeding exit and the end of the window.
struct Settling {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::function<void(bool)> settled;

    void settle(bool opened) {
        std::function<void(bool)> call;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (done) return;
            done = true;
            call = std::move(settled);
        }
        changed.notify_all();
        if (call) call(opened);
    }
};

void logOutput(int fd, std::string url) {
    std::string pending;
    bool skipping = false;  // the rest of a line too long to hold
    int logged = 0;
    char buffer[4096];
    // A line is cut short only once the address is out of it: a cut through the address would leave its query.
    auto emit = [&](const std::string& line) {
        if (logged >= kLoggedLines) return;
        ++logged;
        std::string shown = DesktopURLOpener::loggedLine(line, url);
        if (shown.size() > kLoggedLineLength) shown.resize(kLoggedLineLength);
        // Logged on the main thread: a browser may print long after this call, up to the program's end, and the
        // log is ended there.
        base::RunLoop::main().post([shown = std::move(shown)] { spdlog::info("The desktop's opener says: {}", shown); });
    };
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            if (!std::exchange(skipping, false)) emit(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
        if (pending.size() > kHeldLineLength) {
            pending.clear();
            skipping = true;
        }
    }
    if (!pending.empty() && !skipping) emit(pending);
    ::close(fd);
}

}  // namespace

bool DesktopURLOpener::open(const std::string& url, std::function<void(bool)> settled) {
    return openWithProgram("xdg-open", url, std::move(settled));
}

std::string DesktopURLOpener::loggedLine(const std::string& line, const std::string& url) {
    std::string out = line;
    const std::string cut = withoutQuery(url);
    replaceAll(out, url, cut);
    const std::string decoded = percentDecoded(url);
    replaceAll(out, decoded, withoutQuery(decoded));
    return out;
}

bool DesktopURLOpener::openWithProgram(const std::string& program, const std::string& url,
                                       std::function<void(bool)> settled) {
    if (!isAcceptable(url)) {
        spdlog::warn("Not handing the desktop an address that is empty, starts with '-' or holds control characters");
        return false;
    }
    int output[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0) {
        spdlog::warn("Could not make a pipe for {} (error {})", program, errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    // A session of its own: no controlling terminal to write to, and a Ctrl-C there does not end the browser.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program ignores SIGPIPE (a display that goes must not end it); the opener gets it back as it was.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    std::string name = program;
    std::string argument = url;
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int failure = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (failure != 0) {
        ::close(output[0]);
        spdlog::warn("Could not start {} to open an address (error {})", program, failure);
        return false;
    }
    std::thread(logOutput, output[0], url).detach();
    auto settling = std::make_shared<Settling>();
    settling->settled = std::move(settled);
    // The opener may stay until the browser it started exits: a thread of its own waits for it.
    std::thread([pid, settling] {
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        pid_t reaped = -1;
        while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // A failing exit soon after the start is the opener finding nothing to open the address with; a late one
        // is the end of the browser it became.
        const bool failing = reaped != pid || !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (!failing || std::chrono::steady_clock::now() - started < kFailureWindow) settling->settle(!failing);
    }).detach();
    std::thread([settling] {
        {
            std::unique_lock<std::mutex> guard(settling->lock);
            settling->changed.wait_for(guard, kFailureWindow, [&] { return settling->done; });
        }
        settling->settle(true);
    }).detach();
    return true;
}

}  // namespace ui
