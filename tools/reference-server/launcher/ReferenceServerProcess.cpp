#include "ReferenceServerProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace refserver {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void closeIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& string : strings) {
        out.push_back(string.data());
    }
    out.push_back(nullptr);
    return out;
}

// Reads until the first line is complete, the pipe closes or the time is up.
std::string firstLine(int fd, Clock::time_point deadline) {
    std::string line;
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd descriptor{fd, POLLIN, 0};
        int ready = ::poll(&descriptor, 1, 100);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0) {
            char buffer[256];
            ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0) {
                break; // the server exited before saying anything
            }
            line.append(buffer, static_cast<size_t>(count));
        }
    }
    return line;
}

} // namespace

ReferenceServerProcess::ReferenceServerProcess(Options options) {
    // ctest gives the tests of its "unit" label this variable, and the fast loop that runs them must not wait for a
    // server: a test that starts one is labelled "server" (cmake/Helpers.cmake). An abort, as a test cannot catch it.
    if (const char* label = std::getenv("ZT_TEST_LABEL"); label && std::string_view(label) == "unit") {
        std::fputs("a test labelled unit started the reference server: label it server (cmake/Helpers.cmake)\n", stderr);
        std::abort();
    }
    const std::string& binary = options.binary;
    if (binary.empty() || ::access(binary.c_str(), X_OK) != 0) {
        throw std::runtime_error("the reference server is not at " + binary);
    }
    int out[2];
    int in[2];
    // Close-on-exec, so that no other child inherits our end of the stdin pipe and keeps the server alive.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> arguments = {binary, "--port", "0", "--exit-with-stdin"};
    arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).rfind("REFSERVER_", 0) != 0) {
            environment.emplace_back(*entry);
        }
    }
    if (!options.user.empty()) {
        environment.push_back("REFSERVER_DEMO_USER=" + options.user + ":" + options.password);
    }
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    _stdinWrite = in[1];
    if (failed != 0) {
        ::close(out[0]);
        closeIfOpen(_stdinWrite);
        throw std::runtime_error("cannot start the reference server at " + binary);
    }
    _pid = pid;
    if (options.maxDescriptors > 0) {
        // Set as it starts, before it has opened more than its first few descriptors.
        const rlimit limit{static_cast<rlim_t>(options.maxDescriptors), static_cast<rlim_t>(options.maxDescriptors)};
        ::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr);
    }

    std::string line = firstLine(out[0], after(options.startSeconds));
    ::close(out[0]);
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(R"(listening on http://127\.0\.0\.1:([0-9]+))"))) {
        stop(5.0);
        throw std::runtime_error("the reference server did not say where it listens");
    }
    _port = std::stoi(match[1]);
}

ReferenceServerProcess::~ReferenceServerProcess() {
    stop();
}

std::string ReferenceServerProcess::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

ReferenceServerProcess::Exit ReferenceServerProcess::stop(double seconds) {
    Exit exit;
    if (_pid <= 0) {
        closeIfOpen(_stdinWrite);
        return exit;
    }
    ::kill(_pid, SIGTERM);
    ::kill(_pid, SIGCONT); // a suspended server acts on SIGTERM only once it runs again
    const auto deadline = after(seconds);
    for (;;) {
        pid_t done = ::waitpid(_pid, &exit.status, WNOHANG);
        if (done == _pid || (done < 0 && errno != EINTR)) {
            break;
        }
        if (Clock::now() >= deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, &exit.status, 0);
            exit.killed = true;
            break;
        }
        ::poll(nullptr, 0, 10); // polling a child's exit, not a wait for our own work
    }
    _pid = -1;
    closeIfOpen(_stdinWrite);
    return exit;
}

bool ReferenceServerProcess::suspend() {
    return _pid > 0 && ::kill(_pid, SIGSTOP) == 0;
}

bool ReferenceServerProcess::resume() {
    return _pid > 0 && ::kill(_pid, SIGCONT) == 0;
}

} // namespace refserver
