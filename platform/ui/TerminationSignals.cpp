/*
 * Handles termination signals as ordinary code: one detached thread takes them with sigwait(),
 * free of the limits on signal handlers, and leaves the application itself to a block run by the
 * main loop.
 */
#include "ui/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <spdlog/spdlog.h>

#include "base/RunLoop.h"
#include "ui/Application.h"

namespace ui {

void TerminationSignals::install() {
    static std::atomic<bool> installed{false};
    // exchange() answers the earlier value, so one caller alone goes on, even when two threads
    // arrive together.
    if (installed.exchange(true)) return;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The terminal or the desktop session going away asks the program to end like SIGTERM does.
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        bool asked = false;
        for (;;) {
            int number = 0;
            if (sigwait(&signals, &number) != 0) continue;
            // _exit() skips exit handlers and static destructors, which might wait on a stuck main
            // thread. SIGINT (2) gives status 130.
            if (asked) _exit(128 + number);
            asked = true;
            base::RunLoop::main().post([number] {
                spdlog::info("{} was received: the application terminates",
                             number == SIGINT ? "SIGINT" : number == SIGHUP ? "SIGHUP" : "SIGTERM");
                if (auto application = Application::sharedApplication()) application->terminate();
            });
        }
    }).detach();
}

}  // namespace ui
