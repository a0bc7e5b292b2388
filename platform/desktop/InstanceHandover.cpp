/*
 * Hands a URL from one process to another of the same user over a Unix stream socket. send()
 * writes the URL and a newline, closes its writing side and waits for "OK" or "REFUSED". On the
 * other side a thread started by listen() serves connections one after another: it checks the
 * peer's user and the URL, answers, and posts the URL to the run loop listen() was called on. The
 * eventfd _wake interrupts the thread's waits, so that the destructor can join it before closing
 * the descriptors and removing the socket.
 */
#include "platform/desktop/InstanceHandover.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/base/RunLoop.h"
#include "platform/base/TextValues.h"

namespace ui {

namespace {

constexpr const char* TakenAnswer = "OK\n";
constexpr const char* RefusedAnswer = "REFUSED\n";
// How long a connection may take to hand its URL over before it is dropped, so that a stalled one does not hold up
// the next.
constexpr int ConnectionAllowanceMilliseconds = 3000;

std::string hexDigest(const std::string& text, std::size_t digits) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length && out.size() < digits; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 0xf]);
    }
    return out.substr(0, digits);
}

bool addressFor(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // With the 108 bytes sun_path has on Linux the longest path is 107, leaving a zero from memset
    // to end it.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// A connected socket, or -1 with errno set.
int connectTo(const std::string& path) {
    sockaddr_un address;
    if (!addressFor(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Callers tell a missing socket from a dead one by errno, and close() may overwrite it.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline already past gives 0, which lets poll() return at once; a negative value would
    // make it wait without end.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

bool sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer that
        // has gone into an error here instead of a SIGPIPE, which by default ends the program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> InstanceHandover::socketPathFor(const std::string& program, const std::string& dataDirectory) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::nullopt;
    std::string directory = runtime;
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    // The digest gives different data directories different sockets, at a fixed length however
    // long the directory's path is.
    const std::string path = directory + "/" + program + "-" + hexDigest(dataDirectory, 16) + ".socket";
    sockaddr_un address;
    if (!addressFor(path, address)) return std::nullopt;
    return path;
}

std::shared_ptr<InstanceHandover> InstanceHandover::listen(const std::string& socketPath, std::vector<std::string> schemes,
                                                           Handler handler, std::string& error) {
    sockaddr_un address;
    if (!addressFor(socketPath, address)) {
        error = "the socket's path is empty or too long";
        return nullptr;
    }
    // Connecting is the test for a living instance: a file without a listener answers
    // ECONNREFUSED, a missing one ENOENT. A living instance sees the connection end without a byte
    // and refuses it as an empty URL.
    if (const int other = connectTo(socketPath); other >= 0) {
        ::close(other);
        error = "another instance listens at " + socketPath;
        return nullptr;
    } else if (errno == ECONNREFUSED) {
        // Left by an instance that ended without removing it; only a socket is removed.
        struct stat status;
        // lstat() does not follow a symbolic link, so a link is left in place, and bind() below
        // then fails with EADDRINUSE.
        if (::lstat(socketPath.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) ::unlink(socketPath.c_str());
    } else if (errno != ENOENT) {
        error = std::string("the socket cannot be reached: ") + std::strerror(errno);
        return nullptr;
    }

    std::shared_ptr<InstanceHandover> handover(new InstanceHandover);
    for (auto& scheme : schemes) scheme = base::asciiLowercased(scheme);
    handover->_schemes = std::move(schemes);
    handover->_handler = std::move(handler);
    handover->_loop = base::RunLoop::current().handle();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("no socket: ") + std::strerror(errno);
        return nullptr;
    }
    handover->_listener = fd;  // closed by the destructor from here on
    // When this fails _socketPath is still empty, so the destructor does not remove what another
    // program has at the path.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno == EADDRINUSE ? "something else is at " + socketPath
                                    : std::string("the socket cannot be made: ") + std::strerror(errno);
        return nullptr;
    }
    handover->_socketPath = socketPath;  // ours from here on, removed by the destructor
    // The user's only; a connection that still came from someone else before this is refused by its credentials.
    if (::chmod(socketPath.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        error = std::string("the socket cannot be made the user's own: ") + std::strerror(errno);
        return nullptr;
    }
    handover->_wake = ::eventfd(0, EFD_CLOEXEC);
    if (handover->_wake < 0) {
        error = std::string("no eventfd: ") + std::strerror(errno);
        return nullptr;
    }
    // The serving thread logs; the logger's registry is made here, before it starts, never by two threads at once.
    spdlog::default_logger_raw();
    // The thread gets a plain pointer: a shared one would keep the object alive, and the
    // destructor, which ends the thread, would not run.
    handover->_thread = std::thread([raw = handover.get()] { raw->serve(); });
    return handover;
}

// Also cleans up after a listen() that failed halfway, hence the tests. The join comes before the
// closes, or the thread could poll a descriptor number already reused for something else.
InstanceHandover::~InstanceHandover() {
    _stopping = true;
    if (_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(_wake, &one, sizeof one);
    }
    if (_thread.joinable()) _thread.join();
    if (_listener >= 0) ::close(_listener);
    if (_wake >= 0) ::close(_wake);
    if (!_socketPath.empty()) ::unlink(_socketPath.c_str());
}

void InstanceHandover::serve() {
    while (!_stopping) {
        pollfd fds[2] = {{_listener, POLLIN, 0}, {_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            spdlog::error("The link handover stopped: {}", std::strerror(errno));
            return;
        }
        // Nothing reads _wake, so it stays readable: one write ends serveConnection()'s wait and
        // then this one.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        serveConnection(connection);
        ::close(connection);
    }
}

void InstanceHandover::serveConnection(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies the peer's user, so the check rests on nothing the sender writes, and it
    // comes before the first byte is read.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
        spdlog::warn("A link handed over by another user's process was refused");
        sendAll(connection, RefusedAnswer);
        return;
    }
    // One deadline covers the connection as a whole: a sender that trickles a byte a second is
    // dropped after 3 seconds as well.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectionAllowanceMilliseconds);
    std::string url;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{connection, POLLIN, 0}, {_wake, POLLIN, 0}};
        const int ready = ::poll(fds, 2, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (fds[1].revents) return;
        if (ready <= 0) {
            spdlog::warn("A link handover that did not complete in time was dropped");
            return;
        }
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        if (n == 0) break;
        url.append(buffer, static_cast<std::size_t>(n));
        // Anything beyond that is too long even without its newline, so reading stops and
        // refusalOf() refuses it.
        if (url.size() > MaximumURLLength + 1) break;  // the newline may follow the longest URL
    }
    // Only one newline is taken off; a second one remains and is refused as a control character.
    if (!url.empty() && url.back() == '\n') url.pop_back();
    if (const std::string reason = refusalOf(url); !reason.empty()) {
        spdlog::warn("A link handed over was refused: {}", reason);
        sendAll(connection, RefusedAnswer);
        return;
    }
    // Sent before the handler runs, so "OK" means that the URL was taken, not that it was handled.
    sendAll(connection, TakenAnswer);
    // The task holds copies of the handler and the URL and does not touch this object, which may
    // be gone when it runs.
    if (_loop) _loop->post([handler = _handler, url] { handler(url); });
}

std::string InstanceHandover::refusalOf(const std::string& url) const {
    if (url.empty()) return "it is empty";
    if (url.size() > MaximumURLLength) return "it is longer than " + std::to_string(MaximumURLLength) + " bytes";
    // The unsigned parameter matters: as a signed char a UTF-8 byte such as 0xC3 would be
    // negative, so below 0x20, and refused.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return "it holds control characters";
    const auto colon = url.find(':');
    // "MailTo:a" gives "mailto"; a text without a colon, or starting with one, gives an empty
    // scheme and is refused.
    const std::string scheme = colon == std::string::npos ? std::string() : base::asciiLowercased(url.substr(0, colon));
    if (scheme.empty() || std::find(_schemes.begin(), _schemes.end(), scheme) == _schemes.end())
        return "its scheme is not one this program takes";
    return {};
}

std::string InstanceHandover::distrustOf(const std::string& socketPath) {
    const auto slash = socketPath.rfind('/');
    const std::string directory = slash == std::string::npos || slash == 0 ? "/" : socketPath.substr(0, slash);
    struct stat status;
    // With lstat() a symbolic link to a directory is refused too.
    if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return "its directory is no directory";
    if (status.st_uid != ::geteuid()) return "its directory belongs to another user";
    // Mode 0700 passes, 0710 does not.
    if (status.st_mode & (S_IRWXG | S_IRWXO)) return "its directory is open to other users";
    if (::lstat(socketPath.c_str(), &status) != 0) return std::string("it cannot be read: ") + std::strerror(errno);
    if (!S_ISSOCK(status.st_mode)) return "it is no socket";
    if (status.st_uid != ::geteuid()) return "it belongs to another user";
    if (status.st_mode & (S_IRWXG | S_IRWXO)) return "it is open to other users";
    return {};
}

InstanceHandover::SendResult InstanceHandover::send(const std::string& socketPath, const std::string& url,
                                                    double timeoutSeconds) {
    const int fd = connectTo(socketPath);
    // connectTo() leaves the reason in errno: with these two codes nobody listens, the file being
    // absent or left behind; any other code is a failure.
    if (fd < 0) return errno == ENOENT || errno == ECONNREFUSED ? SendResult::noInstance : SendResult::failed;
    // Something answers: before a byte is written, the path must be the user's own socket in the user's own
    // directory, and the process that serves the connection the user's, as the listener checks its peer.
    std::string reason = distrustOf(socketPath);
    ucred peer{};
    socklen_t size = sizeof peer;
    if (reason.empty() && (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()))
        reason = "it is served by another user's process";
    if (!reason.empty()) {
        ::close(fd);
        spdlog::error("A link is not handed over to {}: {}", socketPath, reason);
        return SendResult::untrusted;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(std::max(0.0, timeoutSeconds) * 1000));
    std::string answer;
    // The listener reads to the end of the stream, so without the shutdown it would wait out its
    // allowance and drop the URL.
    bool complete = sendAll(fd, url + "\n") && ::shutdown(fd, SHUT_WR) == 0;
    while (complete) {
        pollfd ready{fd, POLLIN, 0};
        const int n = ::poll(&ready, 1, millisecondsUntil(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            complete = false;
            break;
        }
        char buffer[64];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
        if (answer.size() > 64) break;
    }
    ::close(fd);
    // The whole answer has to match: an "OK" cut off before its newline counts as failed.
    if (complete && answer == TakenAnswer) return SendResult::delivered;
    if (complete && answer == RefusedAnswer) return SendResult::refused;
    return SendResult::failed;
}

}  // namespace ui
