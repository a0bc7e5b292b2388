// Compiled into the programs that run the video-call engine, the video service or the speech module (the call and
// speech tests, the call members, the reference server, the dictation and share-screen tests, orvix and its demo),
// and into the desktop window's tests, whose window may start GIO for its IBus client. When GIO, libsoup and
// GStreamer register their types, GLib's type system takes its read lock recursively deeper than the thread
// sanitizer's deadlock detector can count (64), and the detector aborts the program; these programs leave deadlock
// detection off. The environment's TSAN_OPTIONS still set everything else.
extern "C" const char* __tsan_default_options() { return "detect_deadlocks=0"; }
