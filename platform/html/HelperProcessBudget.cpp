#include "platform/html/HelperProcessBudget.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace ui {

namespace {

// The start of a file of /proc into `text` (size bytes, the last kept for the end of the text): false when it cannot
// be read. No allocation: the copy of the process reads its own figures with it too.
bool readProcFile(const char* path, char* text, std::size_t size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t read = ::read(fd, text, size - 1);
    ::close(fd);
    if (read <= 0) return false;
    text[read] = '\0';
    return true;
}

// Resident bytes of a process, from /proc (0 when it cannot be read).
std::size_t residentBytes(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    char text[128];
    if (!readProcFile(path, text, sizeof text)) return 0;
    unsigned long size = 0, resident = 0;
    if (std::sscanf(text, "%lu %lu", &size, &resident) != 2) return 0;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Processor seconds (user and system) a process has used, from /proc; negative when it cannot be read.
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

// The peak resident bytes of this process (VmHWM), 0 when it cannot be read.
std::size_t peakResidentBytes() {
    char text[4096];
    if (!readProcFile("/proc/self/status", text, sizeof text)) return 0;
    const char* line = std::strstr(text, "VmHWM:");
    unsigned long kib = 0;
    if (!line || std::sscanf(line + 6, " %lu", &kib) != 1) return 0;
    return static_cast<std::size_t>(kib) * 1024;
}

// What the copy tells the watcher when the work has returned.
struct Report {
    char finished;
    std::size_t grown;  // its peak resident memory past what it had at the fork
};

// One copy of the process running the work; `stuck` tells whether it was ended for getting no processor time.
HelperOutcome runOnce(const std::function<bool()>& work, HelperBudget budget, bool& stuck) {
    HelperOutcome outcome;
    stuck = false;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return outcome;
    const std::size_t before = residentBytes(::getpid());
    // What the process's streams hold is written once, by the process: the copy would otherwise inherit it and
    // may write it again as it ends.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return outcome;
    }
    if (pid == 0) {
        ::close(pipe[0]);
        // A backstop of the kernel's own in case the watcher is gone: the processor time, in whole seconds.
        const rlim_t cpu = static_cast<rlim_t>(std::ceil(budget.seconds * 4)) + 1;
        const rlimit limit{cpu, cpu + 1};
        ::setrlimit(RLIMIT_CPU, &limit);
        // The copy's peak starts at what it has at the fork.
        const std::size_t atFork = residentBytes(::getpid());
        Report report{'n', 0};
        try {
            if (work()) report.finished = 'y';
        } catch (...) {
        }
        const std::size_t peak = peakResidentBytes();
        report.grown = peak > atFork ? peak - atFork : 0;
        while (::write(pipe[1], &report, sizeof report) < 0 && errno == EINTR) {
        }
        // Nothing of the process's own ending runs in the copy: no exit handlers, no destructors, no flushing.
        ::_exit(0);
    }
    ::close(pipe[1]);
    const auto start = std::chrono::steady_clock::now();
    // On the clock the copy may take longer than its processor time: on a busy machine it waits for a processor, so
    // the clock alone ends it only past kClockBudgets times the budget's seconds. A copy that gets no processor time
    // at all for kStuckSeconds is stuck (a lock another thread held at the fork) and ended at once.
    constexpr double kStuckSeconds = 0.5;
    constexpr double kClockBudgets = 4;
    const double clockLimit = budget.seconds * kClockBudgets + 0.1;
    double progressed = 0;  // on the clock, when its processor time last grew
    Report report{0, 0};
    bool ended = false;
    while (!ended) {
        pollfd watched{pipe[0], POLLIN, 0};
        const int ready = ::poll(&watched, 1, 5);
        if (ready > 0) {
            const ssize_t read = ::read(pipe[0], &report, sizeof report);
            if (read < 0 && errno == EINTR) continue;
            if (read != static_cast<ssize_t>(sizeof report)) report.finished = 0;
            ended = true;
            break;
        }
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double seconds = processorSeconds(pid);
        if (seconds > outcome.seconds) progressed = elapsed;
        if (seconds >= 0) outcome.seconds = seconds;
        const std::size_t resident = residentBytes(pid);
        if (resident > before) outcome.bytes = std::max(outcome.bytes, resident - before);
        stuck = elapsed - progressed > kStuckSeconds;
        if (outcome.seconds > budget.seconds || stuck || elapsed > clockLimit) {
            outcome.verdict = HelperOutcome::TooSlow;
            break;
        }
        if (outcome.bytes > budget.bytes) {
            outcome.verdict = HelperOutcome::TooLarge;
            break;
        }
    }
    if (!ended) ::kill(pid, SIGKILL);
    // The last figures, before the copy is reaped.
    if (ended) {
        if (const double seconds = processorSeconds(pid); seconds >= 0) outcome.seconds = seconds;
        outcome.bytes = std::max(outcome.bytes, report.grown);
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended) {
        if (outcome.seconds > budget.seconds) outcome.verdict = HelperOutcome::TooSlow;
        else if (outcome.bytes > budget.bytes) outcome.verdict = HelperOutcome::TooLarge;
        else if (report.finished == 'y' && WIFEXITED(status) && WEXITSTATUS(status) == 0) outcome.verdict = HelperOutcome::Finished;
        else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) outcome.verdict = HelperOutcome::TooSlow;
        else outcome.verdict = HelperOutcome::Failed;
    }
    return outcome;
}

}  // namespace

HelperOutcome runInHelperProcess(const std::function<bool()>& work, HelperBudget budget) {
    if constexpr (!kHelperProcesses) {
        HelperOutcome outcome;
        outcome.verdict = HelperOutcome::Finished;
        return outcome;
    }
    // A copy that got stuck (a lock another thread held at the fork) says nothing of the work: it is tried once more.
    bool stuck = false;
    HelperOutcome outcome = runOnce(work, budget, stuck);
    if (stuck) outcome = runOnce(work, budget, stuck);
    return outcome;
}

}  // namespace ui
