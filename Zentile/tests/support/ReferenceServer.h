#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace refserver {
class ReferenceServerProcess;
}

namespace zentile::test {

// The reference server (tools/reference-server) for one test or fixture: the built binary started on a
// free loopback port with credentials of its own, stopped with SIGTERM when the object goes away. The
// server also stops by itself when the test process dies, because it watches the pipe on its stdin.
//
// The binary is found, in this order, through the environment variable ZT_REFERENCE_SERVER, the path the
// build recorded (ZT_REFERENCE_SERVER_BINARY), and the build tree's layout next to the test executable.
class ReferenceServer {
public:
    // Throws std::runtime_error when the binary cannot be found or does not say where it listens.
    explicit ReferenceServer(std::vector<std::string> extraArguments = {});
    ~ReferenceServer();
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    static std::string binaryPath();

    int port() const { return _port; }
    // "http://127.0.0.1:PORT", without a trailing slash.
    std::string baseURL() const;
    // The application address a client connects to: baseURL() + "/zentile/app?name=" + name.
    std::string applicationURL(const std::string& name = "imageviewer") const;
    // The one user this server accepts (random for each server).
    const std::string& user() const { return _user; }
    const std::string& password() const { return _password; }

    bool isRunning() const;
    // SIGTERM, then waits for the exit (SIGKILL after 30 s); answers the status as waitpid reports it.
    int stop();
    // The server hangs (SIGSTOP): its connections stay open and nothing arrives on them; resume() (SIGCONT) ends it.
    bool suspend();
    bool resume();

    // A request to the server's /_control endpoints (see tools/reference-server/README.md), answered at
    // once. Status -1 when the server did not answer.
    struct Answer {
        int status = -1;
        std::string body;
    };
    Answer control(const std::string& method, const std::string& pathAndQuery, const std::string& body = {},
                   const std::string& contentType = "text/xml") const;

private:
    std::unique_ptr<refserver::ReferenceServerProcess> _process;
    int _port = -1;
    std::string _user;
    std::string _password;
};

// A GoogleTest fixture that gives each test a server of its own.
class ReferenceServerTest : public ::testing::Test {
protected:
    void SetUp() override { server = std::make_unique<ReferenceServer>(serverArguments()); }
    void TearDown() override { server.reset(); }
    // Extra command-line arguments for the server of each test.
    virtual std::vector<std::string> serverArguments() const { return {}; }

    std::unique_ptr<ReferenceServer> server;
};

} // namespace zentile::test
