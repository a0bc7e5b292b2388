#pragma once
// Hands a link given to a second start of the program to the instance already running for the same user data
// directory, as the platform hands a running application the URLs it is opened with.
//
// The running instance listens on a Unix socket in $XDG_RUNTIME_DIR (the user's own runtime directory), named after
// the program and a digest of the data directory, with mode 0600; a connection from a process of another user is
// refused as well. A second start connects, writes one URL, closes its side and reads the answer: "OK" when the URL
// was taken, "REFUSED" otherwise. One URL per connection, at most MaximumURLLength bytes, read within a few seconds;
// only URLs of the schemes given to listen are taken (case-insensitive), without control characters. A refusal is
// logged with its reason, never with the URL. The URL may carry credentials, so send writes it only to a socket of
// the user's own (owner and mode checked, not a link) in a directory of the user's own that nobody else may use
// (mode 0700, as a runtime directory is), served by a process of the same user; otherwise nothing is written.
//
// Threads: listen serves connections one at a time on a thread of its own and posts each URL it takes to the run
// loop of the thread that called listen, where the handler runs, in arrival order. Destroying the object (on the
// thread that made it) stops that thread, waits for it and removes the socket; URLs already posted are still
// delivered. send blocks its caller up to its timeout and may run on any thread.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Object.h"

namespace base {
class RunLoop;
}

namespace ui {

class InstanceHandover : public base::Object {
public:
    using Handler = std::function<void(const std::string& url)>;
    static constexpr std::size_t MaximumURLLength = 8192;

    enum class SendResult {
        delivered,   // the running instance took the URL
        refused,     // it answered, and did not take it
        noInstance,  // nothing listens at the path
        failed,      // something listens, but the exchange did not complete
        untrusted,   // what answers at the path is not the user's own; nothing was written (reason logged)
    };

    // "$XDG_RUNTIME_DIR/<program>-<16 hex digits of the data directory's SHA-256>.socket"; nullopt when
    // XDG_RUNTIME_DIR is unset or not absolute, or the path would not fit a Unix socket address.
    static std::optional<std::string> socketPathFor(const std::string& program, const std::string& dataDirectory);

    // Listens at the path for URLs of the schemes. A socket nobody serves any more (left by a program that crashed)
    // is replaced; nullptr, with the reason in error, when an instance answers there or the socket cannot be made.
    static std::shared_ptr<InstanceHandover> listen(const std::string& socketPath, std::vector<std::string> schemes,
                                                    Handler handler, std::string& error);
    static SendResult send(const std::string& socketPath, const std::string& url, double timeoutSeconds = 10);

    ~InstanceHandover() override;
    const std::string& socketPath() const { return _socketPath; }

private:
    InstanceHandover() = default;
    void serve();
    void serveConnection(int connection);
    // The reason a URL is not taken, or empty.
    std::string refusalOf(const std::string& url) const;
    // Why the socket at the path is not one to hand a URL to, or empty.
    static std::string distrustOf(const std::string& socketPath);

    std::string _socketPath;
    std::vector<std::string> _schemes;
    Handler _handler;
    std::shared_ptr<base::RunLoop> _loop;
    int _listener = -1;
    int _wake = -1;  // an eventfd that ends the serving thread's wait
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

}  // namespace ui
