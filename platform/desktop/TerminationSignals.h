#pragma once
// Turns SIGINT, SIGTERM and SIGHUP (the terminal or the desktop session gone) into the application's orderly end:
// the first one posts Application::terminate() to the main run loop (the delegate's will-terminate, where a report
// being written is kept as a draft, the notification, the loop's stop). A desktop session ends its programs with
// SIGTERM and SIGHUP at once, and a closing terminal's shell sends its own: a later signal of another kind, or any
// later signal within the grace period of the first, leaves the orderly end its time, and only when the process
// is still there at the end of that period does it end at once (exit status 128 + the later signal), for a main
// loop that no longer turns. SIGINT again after SIGINT (interrupts from the keyboard and nothing else) ends it at
// once; so does any signal after the grace period.
//
// install() blocks the three signals in the calling thread, and so in every thread started after it, and waits for
// them on a thread of its own: call it first thing in main, before any thread exists. The desktop backend's own
// handling of the signals then never runs; closing its window still ends the application. Once per process.
#include <chrono>
#include <optional>

namespace ui {

class TerminationSignals {
public:
    static void install();
};

// What the signal thread makes of each signal it takes, apart from the thread and the signals themselves.
class TerminationSignalPolicy {
public:
    using Clock = std::chrono::steady_clock;
    // The time the orderly end has from the first signal before a later one may cut it short: the draft of a report
    // and the settings written on a loaded machine fit in it many times over.
    static constexpr std::chrono::seconds kGracePeriod{10};

    enum class Action {
        EndInOrder,  // the first signal: post the orderly end
        Wait,        // leave the orderly end its time; the process ends at deadline() if it is still there
        ExitNow,     // end the process at once, with exitStatus()
    };
    Action take(int signal, Clock::time_point now);
    // Once a later signal has come within the grace period: when the process ends if it has not ended by itself.
    std::optional<Clock::time_point> deadline() const { return _deadline; }
    // 128 + the latest signal.
    int exitStatus() const { return 128 + _latest; }

private:
    std::optional<Clock::time_point> _first;
    std::optional<Clock::time_point> _deadline;
    bool _onlyInterrupts = true;
    int _latest = 0;
};

}  // namespace ui
