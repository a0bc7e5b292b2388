#include "support/ReferenceServer.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zentile::test {

namespace {

bool isExecutable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(path);
}

std::string randomToken() {
    std::random_device device;
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (int i = 0; i < 24; ++i) {
        out += digits[device() & 0xF];
    }
    return out;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

std::string ReferenceServer::binaryPath() {
    if (const char* fromEnvironment = std::getenv("ZT_REFERENCE_SERVER"); fromEnvironment && *fromEnvironment) {
        return fromEnvironment;
    }
#ifdef ZT_REFERENCE_SERVER_BINARY
    if (isExecutable(ZT_REFERENCE_SERVER_BINARY)) {
        return ZT_REFERENCE_SERVER_BINARY;
    }
#endif
    // Test executables live in <build>/Zentile (or deeper); the server in <build>/tools/reference-server.
    std::error_code error;
    auto directory = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    for (int up = 0; !error && up < 4 && !directory.empty(); ++up) {
        auto candidate = directory / "tools" / "reference-server" / "reference-server";
        if (isExecutable(candidate.string())) {
            return candidate.string();
        }
        directory = directory.parent_path();
    }
    throw std::runtime_error("the reference server binary was not found; build the reference-server target "
                             "or set ZT_REFERENCE_SERVER");
}

ReferenceServer::ReferenceServer(std::vector<std::string> extraArguments)
    : _user("zentile-test"), _password(randomToken()) {
    std::string binary = binaryPath();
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
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    // The credentials go by the environment, not the command line, where other processes could read them.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).rfind("REFSERVER_", 0) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("REFSERVER_DEMO_USER=" + _user + ":" + _password);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    int failed = posix_spawn(&_pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    _stdinWrite = in[1];
    if (failed != 0) {
        _pid = -1;
        ::close(out[0]);
        closeIfOpen(_stdinWrite);
        throw std::runtime_error("cannot start " + binary);
    }

    // The first line names the port. A sanitized build can take a few seconds to get there.
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd descriptor{out[0], POLLIN, 0};
        int ready = ::poll(&descriptor, 1, 100);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0) {
            char buffer[256];
            ssize_t count = ::read(out[0], buffer, sizeof buffer);
            if (count <= 0) {
                break; // the server exited before saying anything
            }
            line.append(buffer, static_cast<size_t>(count));
        }
    }
    ::close(out[0]);
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(R"(listening on http://127\.0\.0\.1:([0-9]+))"))) {
        stop();
        throw std::runtime_error("the reference server did not say where it listens");
    }
    _port = std::stoi(match[1]);
}

ReferenceServer::~ReferenceServer() {
    stop();
}

std::string ReferenceServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

std::string ReferenceServer::applicationURL(const std::string& name) const {
    return baseURL() + "/zentile/app?name=" + name;
}

int ReferenceServer::stop() {
    if (_pid <= 0) {
        closeIfOpen(_stdinWrite);
        return 0;
    }
    ::kill(_pid, SIGTERM);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pid_t done = ::waitpid(_pid, &status, WNOHANG);
        if (done == _pid || (done < 0 && errno != EINTR)) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, &status, 0);
            break;
        }
        ::poll(nullptr, 0, 10);
    }
    _pid = -1;
    closeIfOpen(_stdinWrite);
    return status;
}

ReferenceServer::Answer ReferenceServer::control(const std::string& method, const std::string& pathAndQuery,
                                                 const std::string& body, const std::string& contentType) const {
    httplib::Client client("127.0.0.1", _port);
    client.set_read_timeout(std::chrono::seconds(60));
    httplib::Result result = method == "GET"    ? client.Get(pathAndQuery.c_str())
                             : method == "DELETE" ? client.Delete(pathAndQuery.c_str(), body, contentType.c_str())
                                                  : client.Post(pathAndQuery.c_str(), body, contentType.c_str());
    Answer answer;
    if (result) {
        answer.status = result->status;
        answer.body = result->body;
    }
    return answer;
}

} // namespace zentile::test
