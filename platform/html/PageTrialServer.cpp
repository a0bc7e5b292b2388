#include "platform/html/PageTrialServer.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/html/HTMLDocument.h"
#include "platform/html/HelperProcessBudget.h"

namespace ui {

namespace {

bool readExactly(int socket, void* into, std::size_t size) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t got = ::read(socket, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int socket, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t sent = ::send(socket, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        written += static_cast<std::size_t>(sent);
    }
    return true;
}

double processorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A figure of /proc/self/status in KiB (VmRSS, VmHWM), 0 when it cannot be read.
std::size_t statusBytes(const char* field) {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[4096];
    const ssize_t read = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (read <= 0) return 0;
    text[read] = '\0';
    const char* line = std::strstr(text, field);
    unsigned long kib = 0;
    if (!line || std::sscanf(line + std::strlen(field), " %lu", &kib) != 1) return 0;
    return static_cast<std::size_t>(kib) * 1024;
}

// The peak of the resident set starts afresh from what it is now; false where it cannot.
bool resetPeakResident() {
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool reset = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return reset;
}

// The kernel's own stop, in case the program that asked is gone and cannot end this one: past twice the budget.
void backstop(double seconds) {
    itimerval timer{};
    if (seconds > 0) {
        const double limit = 2 * seconds + 1;
        timer.it_value.tv_sec = static_cast<time_t>(limit);
        timer.it_value.tv_usec = static_cast<suseconds_t>((limit - std::floor(limit)) * 1e6);
    }
    ::setitimer(ITIMER_PROF, &timer, nullptr);
}

// What the helper may keep of the pages it has tried, past what it had once ready.
constexpr std::size_t kKeptBytes = 32 * 1024 * 1024;

}  // namespace

void servePageTrials(int socket) {
    // Ends with the program that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The fonts and the master style sheet, loaded before the first page so that it does not pay for them.
    HTMLDocument::tryHere({"<p>Ready <b>bold</b> <i>italic</i> <code>code</code></p>", std::nullopt, 375, 600, {}});
    if (!writeAll(socket, "R")) std::_Exit(0);
    const std::size_t ready = statusBytes("VmRSS:");
    for (;;) {
        std::uint32_t length = 0;
        if (!readExactly(socket, &length, sizeof length) || length < sizeof(double)) std::_Exit(0);
        std::string frame(length, '\0');
        if (!readExactly(socket, frame.data(), frame.size())) std::_Exit(0);
        double budget = 0;
        std::memcpy(&budget, frame.data(), sizeof budget);
        const auto page = decodePageTrial(frame.substr(sizeof budget));
        const bool peakFromHere = resetPeakResident();
        const std::size_t before = statusBytes("VmRSS:");
        const double start = processorSeconds();
        backstop(budget);
        HelperOutcome outcome;
        if (page) {
            outcome = HTMLDocument::tryHere(*page);
        } else {
            outcome.verdict = HelperOutcome::Failed;
            outcome.why = "the page did not arrive whole";
        }
        backstop(0);
        const double seconds = processorSeconds() - start;
        // Without a peak of its own, the page's growth is what it holds at its end (the program watching this
        // process sees its growth meanwhile).
        const std::size_t peak = statusBytes(peakFromHere ? "VmHWM:" : "VmRSS:");
        const std::uint64_t grown = peak > before ? peak - before : 0;
        std::string answer = "V";
        answer += outcome.verdict == HelperOutcome::Finished ? 'F' : 'N';
        answer.append(reinterpret_cast<const char*>(&seconds), sizeof seconds);
        answer.append(reinterpret_cast<const char*>(&grown), sizeof grown);
        const auto whyLength = static_cast<std::uint32_t>(outcome.why.size());
        answer.append(reinterpret_cast<const char*>(&whyLength), sizeof whyLength);
        answer += outcome.why;
        if (!writeAll(socket, answer)) std::_Exit(0);
        // What a large page took goes back to the system, so the next page's growth is measured from about the same
        // start; what a small one took is kept for the next (taken back, it would cost the next page its faults).
        if (statusBytes("VmRSS:") > ready + kKeptBytes) malloc_trim(0);
    }
}

}  // namespace ui
