#pragma once

#include <string>
#include <vector>

namespace refserver {

// The reference server as a child process of a test or the demo: started on a free loopback port with one user
// of the caller's choosing, stopped with SIGTERM. The server also stops by itself when our end of its stdin
// closes, so it does not outlive a caller that dies. Plain POSIX, nothing of the framework.
class ReferenceServerProcess {
public:
    struct Options {
        std::string binary;
        std::vector<std::string> extraArguments;
        // The one user the server accepts. It goes by the environment (REFSERVER_DEMO_USER), never by the
        // command line, which every process on the machine can read; the caller's REFSERVER_* settings are
        // not passed on.
        std::string user;
        std::string password;
        // How long the server may take to say where it listens (a sanitized build takes a few seconds).
        double startSeconds = 60.0;
        // The most descriptors the server may hold open (its soft and hard limit); 0 leaves it the caller's.
        long maxDescriptors = 0;
    };

    // Throws std::runtime_error when the binary cannot be started or does not say where it listens in time.
    explicit ReferenceServerProcess(Options options);
    ~ReferenceServerProcess();
    ReferenceServerProcess(const ReferenceServerProcess&) = delete;
    ReferenceServerProcess& operator=(const ReferenceServerProcess&) = delete;

    int port() const { return _port; }
    // "http://127.0.0.1:PORT", without a trailing slash.
    std::string baseURL() const;
    bool isRunning() const { return _pid > 0; }
    // The server's process id while it runs (its memory, its descriptors).
    int pid() const { return _pid; }

    struct Exit {
        int status = 0;       // as waitpid reports it
        bool killed = false;  // it did not end within the time and got SIGKILL
    };
    // SIGTERM, then waits up to `seconds` for the exit before SIGKILL. Stopping a stopped server answers {}; a
    // suspended one is resumed first.
    Exit stop(double seconds = 30.0);
    // SIGSTOP and SIGCONT: a suspended server keeps its connections open and sends nothing at all, as a server
    // that hangs does. False when the server is not running.
    bool suspend();
    bool resume();

private:
    int _pid = -1;
    int _port = -1;
    int _stdinWrite = -1;
};

} // namespace refserver
