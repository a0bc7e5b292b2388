#pragma once
// Turns SIGINT, SIGTERM and SIGHUP (the terminal or the desktop session gone) into the application's orderly end:
// the first one posts Application::terminate() to the main run loop (the delegate's will-terminate, the
// notification, the loop's stop), a second one while the first is still unanswered ends the process at once (exit
// status 128 + the signal), for a main loop that no longer turns.
//
// install() blocks the three signals in the calling thread, and so in every thread started after it, and waits for
// them on a thread of its own: call it first thing in main, before any thread exists. The desktop backend's own
// handling of the signals then never runs; closing its window still ends the application. Once per process.
namespace ui {

class TerminationSignals {
public:
    static void install();
};

}  // namespace ui
