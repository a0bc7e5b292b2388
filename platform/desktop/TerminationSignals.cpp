/*
 * Blocks the ending signals and takes them one at a time on a detached thread, which asks a policy
 * object what each one means. The first is answered with a task posted to the main run loop; later
 * ones set a deadline or end the process from the thread itself. The policy lives on that thread
 * alone, so its state needs no lock.
 */
#include "platform/desktop/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <spdlog/spdlog.h>

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"

namespace ui {

namespace {

const char* signalName(int number) {
    return number == SIGINT ? "SIGINT" : number == SIGHUP ? "SIGHUP" : "SIGTERM";
}

}  // namespace

// The first signal fixes the start of the grace period and later ones never move it. SIGTERM at 0
// s, then SIGHUP at 3 s, gives Wait with the deadline at 10 s and an exit status of 128 + 1 = 129.
TerminationSignalPolicy::Action TerminationSignalPolicy::take(int signal, Clock::time_point now) {
    _latest = signal;
    if (!_first) {
        _first = now;
        _onlyInterrupts = signal == SIGINT;
        return Action::EndInOrder;
    }
    if (signal == SIGINT && _onlyInterrupts) return Action::ExitNow;
    // Stays false from here on, so SIGINT, SIGTERM, SIGINT within the period waits instead of
    // exiting.
    _onlyInterrupts = false;
    if (now - *_first >= kGracePeriod) return Action::ExitNow;
    _deadline = *_first + kGracePeriod;
    return Action::Wait;
}

void TerminationSignals::install() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The terminal or the desktop session going away asks the program to end like SIGTERM does.
    sigaddset(&signals, SIGHUP);
    // sigwait needs the signals blocked, and the thread started below inherits this mask.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        TerminationSignalPolicy policy;
        for (;;) {
            int number = 0;
            // After a single signal there is no deadline, so the thread waits without a limit.
            if (const auto deadline = policy.deadline()) {
                const auto left = *deadline - TerminationSignalPolicy::Clock::now();
                if (left <= std::chrono::nanoseconds::zero()) {
                    spdlog::warn("The application did not end within {} s of the first signal: it ends now",
                                 TerminationSignalPolicy::kGracePeriod.count());
                    _exit(policy.exitStatus());
                }
                const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                // tv_nsec must stay below one second: 7.25 s left becomes 7 and 250000000.
                const timespec timeout{static_cast<time_t>(nanoseconds / 1000000000),
                                       static_cast<long>(nanoseconds % 1000000000)};
                number = sigtimedwait(&signals, nullptr, &timeout);
                if (number < 0) continue;  // the deadline (EAGAIN) or an interruption: looked at again above
            } else if (sigwait(&signals, &number) != 0) {
                continue;
            }
            switch (policy.take(number, TerminationSignalPolicy::Clock::now())) {
            case TerminationSignalPolicy::Action::EndInOrder:
                base::RunLoop::main().post([number] {
                    spdlog::info("{} was received: the application terminates", signalName(number));
                    if (auto application = Application::sharedApplication()) application->terminate();
                });
                break;
            case TerminationSignalPolicy::Action::Wait:
                break;
            case TerminationSignalPolicy::Action::ExitNow:
                _exit(policy.exitStatus());
            }
        }
    }).detach();
}

}  // namespace ui
