/*
 * Runs the reference server as a child process for tests, builds the addresses that reach it and
 * sends requests to its control endpoints. The constructor locates the binary, starts it with a
 * fresh password and takes the port from the process object; the URL methods and control depend on
 * that port. Suspending, resuming and stopping are passed on to the process object.
 */
#include "support/ReferenceServer.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include "ReferenceServerProcess.h"

namespace zentile::test {

namespace {

// Directories usually carry the execute bit too, so the access check alone would accept one; the
// second test demands a regular file.
bool isExecutable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(path);
}

std::string randomToken() {
    std::random_device device;
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (int i = 0; i < 24; ++i) {
        // The low four bits of each draw pick one hex digit, for example 0x1B gives index 11, "b".
        // 24 digits make 96 bits.
        out += digits[device() & 0xF];
    }
    return out;
}

} // namespace

std::string ReferenceServer::binaryPath() {
    // A variable that is set but empty counts as unset. Any other value is returned unchecked, so
    // a wrong path does not fall through to the places below.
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
    // Tries the executable's own directory and up to three parents. For a test in <build>/Zentile
    // the second round finds the server under <build>/tools. A failed symlink read skips the loop
    // and ends in the exception.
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
    refserver::ReferenceServerProcess::Options options;
    options.binary = binaryPath();
    options.extraArguments = std::move(extraArguments);
    options.user = _user;
    options.password = _password;
    _process = std::make_unique<refserver::ReferenceServerProcess>(std::move(options));
    _port = _process->port();
}

// Defined here because the header only declares ReferenceServerProcess, and the unique_ptr needs
// the complete type to delete it.
ReferenceServer::~ReferenceServer() {
    stop();
}

std::string ReferenceServer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

std::string ReferenceServer::applicationURL(const std::string& name) const {
    return baseURL() + "/zentile/app?name=" + name;
}

bool ReferenceServer::isRunning() const {
    return _process && _process->isRunning();
}

bool ReferenceServer::suspend() {
    return _process && _process->suspend();
}

bool ReferenceServer::resume() {
    return _process && _process->resume();
}

int ReferenceServer::stop() {
    return _process ? _process->stop(30.0).status : 0;
}

ReferenceServer::Answer ReferenceServer::control(const std::string& method, const std::string& pathAndQuery,
                                                 const std::string& body, const std::string& contentType) const {
    httplib::Client client("127.0.0.1", _port);
    client.set_read_timeout(std::chrono::seconds(60));
    // Any method other than GET and DELETE is sent as a POST. A GET ignores the body and content
    // type.
    httplib::Result result = method == "GET"    ? client.Get(pathAndQuery.c_str())
                             : method == "DELETE" ? client.Delete(pathAndQuery.c_str(), body, contentType.c_str())
                                                  : client.Post(pathAndQuery.c_str(), body, contentType.c_str());
    Answer answer;
    // An HTTP error such as 404 is still a result and keeps its status; only a failed exchange
    // leaves -1.
    if (result) {
        answer.status = result->status;
        answer.body = result->body;
    }
    return answer;
}

} // namespace zentile::test
