#include "platform/html/HelperProcessBudget.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "platform/base/LoadableModule.h"

extern char** environ;

namespace ui {

namespace {

constexpr const char* kProgramFile = "platform-page-trial";
// The descriptor the helper reads pages from and writes its answers to.
constexpr int kHelperSocket = 3;

// ---- the wire: little-endian as the machine is, both ends being the same build

void put(std::string& out, const void* value, std::size_t size) { out.append(static_cast<const char*>(value), size); }
template <class T>
void putValue(std::string& out, T value) {
    put(out, &value, sizeof value);
}
void putText(std::string& out, const std::string& text) {
    putValue<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    bool failed = false;
    template <class T>
    T value() {
        T out{};
        if (bytes.size() - at < sizeof out) {
            failed = true;
            return out;
        }
        std::memcpy(&out, bytes.data() + at, sizeof out);
        at += sizeof out;
        return out;
    }
    std::string text() {
        const auto size = value<std::uint32_t>();
        if (failed || bytes.size() - at < size) {
            failed = true;
            return {};
        }
        std::string out = bytes.substr(at, size);
        at += size;
        return out;
    }
};

// ---- the helper's figures, from /proc

bool readProcFile(const char* path, char* text, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t read = ::read(fd, text, size - 1);
    ::close(fd);
    if (read <= 0) return false;
    text[read] = '\0';
    return true;
}

std::size_t residentBytes(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    char text[128];
    if (!readProcFile(path, text, sizeof text)) return 0;
    unsigned long size = 0, resident = 0;
    if (std::sscanf(text, "%lu %lu", &size, &resident) != 2) return 0;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Processor seconds (user and system, all its threads) a process has used; negative when they cannot be read.
double processorSeconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    char text[1024];
    if (!readProcFile(path, text, sizeof text)) return -1;
    // The command's name, in parentheses, may hold spaces: the fields are counted after its closing one.
    const char* after = std::strrchr(text, ')');
    if (!after) return -1;
    unsigned long user = 0, system = 0;
    if (std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- verdicts of recent pages: the request's bytes and budget, compared whole

struct Remembered {
    std::string request;
    HelperBudget budget;
    HelperOutcome outcome;
};
constexpr std::size_t kRememberedPages = 32;
constexpr std::size_t kRememberedLargest = 256 * 1024;

// ---- the helper program

class Helper {
public:
    std::mutex lock;
    std::string program;
    std::function<void(int)> handedOver;
    std::deque<Remembered> remembered;

    int pid() const { return _pid; }

    // Ends the helper (when one runs) and reaps it.
    void end() {
        if (_pid <= 0) return;
        ::kill(_pid, SIGKILL);
        reap();
    }

    // Ends the helper and starts the next one at once, so that it is ready by the next page.
    void restart() {
        end();
        std::string ignored;
        start(ignored);
    }

    HelperOutcome tryOnce(const std::string& request, HelperBudget budget, const std::function<void()>& meanwhile,
                          bool& tryAgain);

private:
    bool start(std::string& why);
    void reap(int* status = nullptr) {
        int ignored = 0;
        int& code = status ? *status : ignored;
        while (::waitpid(_pid, &code, 0) < 0 && errno == EINTR) {
        }
        if (_socket >= 0) ::close(_socket);
        _socket = -1;
        _pid = 0;
        _ready = false;
        _input.clear();
    }
    // Reads what the helper has written; false once it has closed its end.
    bool readSome() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                _input.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got == 0) return false;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
    // Takes the ready mark off the input; true once seen.
    bool takeReady() {
        if (!_ready && !_input.empty() && _input.front() == 'R') {
            _input.erase(0, 1);
            _ready = true;
        }
        return _ready;
    }

    pid_t _pid = 0;
    int _socket = -1;
    bool _ready = false;
    std::string _input;
};

Helper& helper() {
    // Never destroyed: the helper ends with its socket when this process ends.
    static Helper* shared = new Helper();
    return *shared;
}

bool Helper::start(std::string& why) {
    const std::string path = program.empty() ? base::pathBesidePlatform(kProgramFile) : program;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        why = std::string("no socket for the helper: ") + std::strerror(errno);
        return false;
    }
    // Our end above the descriptors the helper is given, so that no file action of the spawn touches it.
    const int ours = ::fcntl(pair[0], F_DUPFD_CLOEXEC, 10);
    const int theirs = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    ::close(pair[0]);
    ::close(pair[1]);
    if (ours < 0 || theirs < 0) {
        if (ours >= 0) ::close(ours);
        if (theirs >= 0) ::close(theirs);
        why = "no socket for the helper";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs, kHelperSocket);
    // Whatever this process holds open without close-on-exec stays out of the helper.
    posix_spawn_file_actions_addclosefrom_np(&actions, kHelperSocket + 1);
    // Signals the program blocks or ignores are the helper's defaults again.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int failure = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(theirs);
    if (failure != 0) {
        ::close(ours);
        why = "the helper " + path + " does not start: " + std::strerror(failure);
        return false;
    }
    _pid = pid;
    _socket = ours;
    _ready = false;
    _input.clear();
    return true;
}

HelperOutcome Helper::tryOnce(const std::string& request, HelperBudget budget, const std::function<void()>& meanwhile,
                              bool& tryAgain) {
    HelperOutcome outcome;
    tryAgain = false;
    if (_pid <= 0 && !start(outcome.why)) return outcome;
    // The page's frame: its length, the helper's own backstop of processor time, the page.
    std::string frame;
    putValue<std::uint32_t>(frame, static_cast<std::uint32_t>(request.size() + sizeof(double)));
    putValue<double>(frame, budget.seconds);
    frame += request;
    const double startBy = now() + kStartSeconds;
    double started = 0, waitBy = 0, cpuBefore = 0, progressed = 0;
    std::size_t residentBefore = 0;
    auto pageStarts = [&] {
        cpuBefore = std::max(0.0, processorSeconds(_pid));
        residentBefore = residentBytes(_pid);
        started = progressed = now();
        waitBy = started + kClockBudgets * budget.seconds + 1;
    };
    // A helper ready already starts on the page as it arrives.
    if (_ready) pageStarts();
    std::size_t written = 0;
    auto writeSome = [&] {
        while (written < frame.size()) {
            const ssize_t sent =
                ::send(_socket, frame.data() + written, frame.size() - written, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) {
                written += static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno == EINTR) continue;
            return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
        return true;
    };
    bool open = writeSome();
    if (open && handedOver) handedOver(_pid);
    if (meanwhile) meanwhile();

    // A helper starting has its start first, on a clock of its own; then the page, from the figures it has once it is
    // ready.
    bool answered = false;
    while (open && !answered) {
        const bool wasReady = _ready;
        if (!readSome()) open = false;
        if (takeReady() && !wasReady) pageStarts();
        // The answer: 'V', the verdict, the seconds, the bytes, the reason.
        if (_ready && !_input.empty() && _input.front() != 'V') {
            end();
            outcome.why = "the helper answered what it may not";
            return outcome;
        }
        if (_ready && _input.size() >= 1 + 1 + sizeof(double) + sizeof(std::uint64_t) + sizeof(std::uint32_t)) {
            Reader reader{_input, 1};
            const auto verdict = reader.value<char>();
            const double seconds = reader.value<double>();
            const auto bytes = reader.value<std::uint64_t>();
            std::string why = reader.text();
            if (!reader.failed) {
                _input.erase(0, reader.at);
                outcome.verdict = verdict == 'F' ? HelperOutcome::Finished : HelperOutcome::Failed;
                outcome.seconds = seconds;
                outcome.bytes = static_cast<std::size_t>(bytes);
                outcome.why = std::move(why);
                answered = true;
                break;
            }
        }
        if (!open) break;
        const double clock = now();
        if (!_ready) {
            if (clock > startBy) {
                spdlog::warn("The page helper did not start within {:.0f} s; it is started again", kStartSeconds);
                end();
                outcome.why = "the helper was slow to start";
                tryAgain = true;
                return outcome;
            }
        } else {
            const double cpu = processorSeconds(_pid);
            if (cpu >= 0 && cpu - cpuBefore > outcome.seconds) {
                outcome.seconds = cpu - cpuBefore;
                progressed = clock;
            }
            const std::size_t resident = residentBytes(_pid);
            if (resident > residentBefore) outcome.bytes = std::max(outcome.bytes, resident - residentBefore);
            if (outcome.seconds > budget.seconds || outcome.bytes > budget.bytes) {
                outcome.verdict = outcome.seconds > budget.seconds ? HelperOutcome::TooSlow : HelperOutcome::TooLarge;
                restart();
                return outcome;
            }
            // A helper that gets no processor time at all is stuck; one that gets too little of it for too long is
            // on a machine too busy to wait for. Neither says anything of the page.
            const bool stuck = clock - progressed > kStuckSeconds;
            if (stuck || clock > waitBy) {
                spdlog::warn("The page helper {} ({:.2f} s of processor time in {:.1f} s); it is started again",
                             stuck ? "is stuck" : "is slow to answer", outcome.seconds, clock - started);
                restart();
                outcome.why = stuck ? "the helper was stuck" : "the helper was slow to answer";
                outcome.seconds = 0;
                outcome.bytes = 0;
                tryAgain = stuck;
                return outcome;
            }
        }
        pollfd watched{_socket, static_cast<short>(POLLIN | (written < frame.size() ? POLLOUT : 0)), 0};
        ::poll(&watched, 1, 5);
        if (written < frame.size() && !writeSome()) open = false;
    }
    if (answered) {
        if (outcome.seconds > budget.seconds) outcome.verdict = HelperOutcome::TooSlow;
        else if (outcome.bytes > budget.bytes) outcome.verdict = HelperOutcome::TooLarge;
        return outcome;
    }
    // It has gone: how it ended says whose the failure is.
    int status = 0;
    ::kill(_pid, SIGKILL);
    reap(&status);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT) {
            outcome.verdict = HelperOutcome::Failed;
            outcome.why = std::string("the layout crashed: ") + strsignal(signal);
            return outcome;
        }
        if (signal == SIGXCPU || signal == SIGPROF) {
            outcome.verdict = HelperOutcome::TooSlow;
            return outcome;
        }
        tryAgain = true;
        outcome.why = std::string("the helper was ended: ") + strsignal(signal);
    } else {
        outcome.why = "the helper ended with " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    outcome.verdict = HelperOutcome::Unjudged;
    return outcome;
}

}  // namespace

std::string encodePageTrial(const PageTrial& page) {
    std::string out;
    putValue<std::int32_t>(out, page.width);
    putValue<std::int32_t>(out, page.height);
    putValue<char>(out, page.baseURL ? 1 : 0);
    putText(out, page.baseURL.value_or(""));
    putText(out, page.markup);
    putValue<std::uint32_t>(out, static_cast<std::uint32_t>(page.pictures.size()));
    for (const auto& picture : page.pictures) {
        putText(out, picture.url);
        putValue<std::int32_t>(out, picture.width);
        putValue<std::int32_t>(out, picture.height);
    }
    return out;
}

std::optional<PageTrial> decodePageTrial(const std::string& bytes) {
    Reader reader{bytes};
    PageTrial page;
    page.width = reader.value<std::int32_t>();
    page.height = reader.value<std::int32_t>();
    const bool hasBase = reader.value<char>() != 0;
    std::string base = reader.text();
    if (hasBase) page.baseURL = std::move(base);
    page.markup = reader.text();
    const auto pictures = reader.value<std::uint32_t>();
    for (std::uint32_t i = 0; i < pictures && !reader.failed; ++i) {
        PageTrial::Picture picture;
        picture.url = reader.text();
        picture.width = reader.value<std::int32_t>();
        picture.height = reader.value<std::int32_t>();
        page.pictures.push_back(std::move(picture));
    }
    if (reader.failed || reader.at != bytes.size()) return std::nullopt;
    return page;
}

HelperOutcome tryPageInHelper(const PageTrial& page, HelperBudget budget, const std::function<void()>& meanwhile) {
    const std::string request = encodePageTrial(page);
    auto& shared = helper();
    std::lock_guard guard(shared.lock);
    for (const auto& known : shared.remembered)
        if (known.request == request && known.budget.seconds == budget.seconds && known.budget.bytes == budget.bytes) {
            if (meanwhile) meanwhile();
            return known.outcome;
        }
    // The caller's work runs once, whatever becomes of the helper.
    bool ran = false;
    const std::function<void()> once = [&] {
        if (ran) return;
        ran = true;
        if (meanwhile) meanwhile();
    };
    bool tryAgain = false;
    HelperOutcome outcome = shared.tryOnce(request, budget, once, tryAgain);
    // A helper killed by someone else, stuck or slow says nothing of the page: it is tried once more, in a new one.
    if (tryAgain) outcome = shared.tryOnce(request, budget, once, tryAgain);
    once();
    if (outcome.verdict == HelperOutcome::Unjudged) {
        spdlog::warn("A page could not be tried in the helper ({}); it is held to the bounds of its shape alone",
                     outcome.why);
        return outcome;
    }
    if (request.size() <= kRememberedLargest) {
        shared.remembered.push_front({request, budget, outcome});
        if (shared.remembered.size() > kRememberedPages) shared.remembered.pop_back();
    }
    return outcome;
}

void setPageTrialProgram(const std::string& path) {
    auto& shared = helper();
    std::lock_guard guard(shared.lock);
    shared.end();
    shared.program = path;
    shared.remembered.clear();
}

void setPageTrialHandedOver(std::function<void(int pid)> handedOver) {
    auto& shared = helper();
    std::lock_guard guard(shared.lock);
    shared.handedOver = std::move(handedOver);
}

int pageTrialHelperProcess() {
    auto& shared = helper();
    std::lock_guard guard(shared.lock);
    return shared.pid();
}

}  // namespace ui
